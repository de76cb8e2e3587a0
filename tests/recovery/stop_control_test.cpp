// The stop check made before every row.
#include <gtest/gtest.h>

#include "recovery/recording_stop_question.h"
#include "recovery/stop_control.h"

namespace tessaly::recovery {
namespace {

using test::RecordingStopQuestion;

// With no stop requested, check_stop returns 1 and the question is never used.
TEST(CheckStop, NothingPendingGoesOnWithoutAsking) {
    RecoveryState state;
    RecordingStopQuestion question(true);
    state.stop_question = &question;
    state.run_mode = RunMode::Save;
    EXPECT_EQ(check_stop(state), 1);
    EXPECT_TRUE(question.calls.empty());
}

// Two presses before a row give one question. Yes returns STOP_CODE after pause and ask. No
// returns 1 and resumes with 300, and the letter in each call follows the run mode. Either way the
// request is cleared, so the next check returns 1 without asking.
TEST(CheckStop, AsksOncePerRequestWithTheRunsQuestion) {
    struct Case {
        RunMode mode;
        bool yes;
        int result;
        std::vector<std::string> calls;
        std::string_view question;
    };
    // The trailing spaces are part of the expected text and must match exactly.
    const std::string_view save = "Saving is in progress, Do you want to stop ?      ";
    const std::string_view analysis = "Analysis is in progress, Do you want to stop ?      ";
    const Case cases[] = {
        {RunMode::Save, true, STOP_CODE, {"pause S", "ask S"}, save},
        {RunMode::Save, false, 1, {"pause S", "ask S", "resume S 300"}, save},
        {RunMode::Analysis, true, STOP_CODE, {"pause P", "ask P"}, analysis},
        {RunMode::Analysis, false, 1, {"pause P", "ask P", "resume P 300"}, analysis},
    };
    for (const Case& c : cases) {
        RecoveryState state;
        RecordingStopQuestion question(c.yes);
        state.stop_question = &question;
        state.run_mode = c.mode;
        state.stop->request_stop();
        state.stop->request_stop();  // pressed twice before the next row
        EXPECT_EQ(check_stop(state), c.result);
        EXPECT_FALSE(state.stop->stop_requested());
        EXPECT_EQ(question.calls, c.calls);
        ASSERT_EQ(question.questions.size(), 1u);
        EXPECT_EQ(question.questions[0], c.question);
        EXPECT_EQ(check_stop(state), 1) << "the request was answered";
        EXPECT_EQ(question.questions.size(), 1u);
    }
}

// With no run mode, or with no stop question attached, a pending request is simply cleared and the
// run goes on with 1.
TEST(CheckStop, WithoutRunModeOrQuestionTheRequestIsDropped) {
    RecoveryState state;
    RecordingStopQuestion question(true);
    state.stop_question = &question;
    state.stop->request_stop();
    EXPECT_EQ(check_stop(state), 1);
    EXPECT_FALSE(state.stop->stop_requested());
    EXPECT_TRUE(question.calls.empty());

    RecoveryState no_question;
    no_question.run_mode = RunMode::Save;
    no_question.stop->request_stop();
    EXPECT_EQ(check_stop(no_question), 1);
    EXPECT_FALSE(no_question.stop->stop_requested());
}

}  // namespace
}  // namespace tessaly::recovery
