// A file source serves reads from the windows of the file it read last;
// whatever the order of the reads, each delivers the file's bytes at its
// offset, short at the end and nothing past it.
#include "reader/page_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <vector>

#include "support/jet_page_builder.h"

namespace tessaly::reader {
namespace {

using test::ScratchDir;

constexpr std::size_t kPage = 4096;

std::uint8_t byte_at(std::uint64_t i) {
    return static_cast<std::uint8_t>((i * 2654435761u) >> 13);
}

// The bytes of one read: the file's from `offset`, as many as it holds.
void expect_read(PageSource& source, std::uint64_t file_size, std::uint64_t offset,
                 std::size_t length) {
    std::vector<std::uint8_t> buffer(length, 0xEE);
    const std::size_t got = source.read_at(offset, buffer);
    const std::size_t want =
        offset >= file_size
            ? 0
            : static_cast<std::size_t>(std::min<std::uint64_t>(length, file_size - offset));
    ASSERT_EQ(got, want) << "offset " << offset;
    for (std::size_t i = 0; i < got; ++i)
        ASSERT_EQ(buffer[i], byte_at(offset + i)) << "offset " << offset << " + " << i;
}

// Read in parts, and read whole from a file the system's cache was told to
// drop, so that runs of reads ask for the file to be read ahead.
class FileSourceReads : public ::testing::TestWithParam<SourceReading> {};

TEST_P(FileSourceReads, DeliverTheFileInAnyOrder) {
    ScratchDir dir;
    const auto path = dir.file("source.bin");
    // Many windows and read-ahead steps, and a ragged end.
    constexpr std::uint64_t kSize = 21 * 1024 * 1024 + 1234;
    {
        std::vector<char> bytes(kSize);
        for (std::uint64_t i = 0; i < kSize; ++i)
            bytes[i] = static_cast<char>(byte_at(i));
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(kSize));
    }
    if (GetParam() == SourceReading::Whole) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
    SourceOpenError error = SourceOpenError::None;
    auto source = open_file_source(path, error, nullptr, GetParam());
    ASSERT_TRUE(source);

    // Front to back, page by page, then pages skipped now and then, reads off
    // page boundaries and past the end.
    for (std::uint64_t p = 0; p * kPage < kSize; ++p)
        expect_read(*source, kSize, p * kPage, kPage);
    for (std::uint64_t p = 0; p * kPage < kSize; p += 1 + p % 3)
        expect_read(*source, kSize, p * kPage + p % 97, kPage);
    expect_read(*source, kSize, kSize - 10, kPage);
    expect_read(*source, kSize, kSize, kPage);
    expect_read(*source, kSize, kSize + 5 * kPage, kPage);
    // Back to front, and at random among forward runs.
    for (std::uint64_t p = kSize / kPage + 1; p-- > 0;)
        expect_read(*source, kSize, p * kPage, kPage);
    std::mt19937_64 random(5);
    std::uint64_t at = 0;
    for (int i = 0; i < 4000; ++i) {
        at = random() % 4 == 0 ? random() % kSize : at + kPage;
        if (at >= kSize) at = 0;
        expect_read(*source, kSize, at, 1 + random() % (2 * kPage));
    }
    source->close();
    std::vector<std::uint8_t> buffer(kPage);
    EXPECT_EQ(source->read_at(0, buffer), 0u);
}

INSTANTIATE_TEST_SUITE_P(Readings, FileSourceReads,
                         ::testing::Values(SourceReading::Parts, SourceReading::Whole),
                         [](const auto& info) {
                             return info.param == SourceReading::Whole ? "whole" : "in_parts";
                         });

}  // namespace
}  // namespace tessaly::reader
