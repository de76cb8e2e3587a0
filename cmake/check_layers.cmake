# Fails when a source file includes a module its layer may not see.
#
# Layers point one way: front ends -> engine API -> recovery -> rebuild ->
# reader / jetdb -> format / common. Each module below lists every module its
# files may include (itself included); a quoted include of any other module
# folder is an error. Run as: cmake -DSOURCE_DIR=<repo>/src -P check_layers.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(allowed_common   common)
set(allowed_format   common format)
set(allowed_platform common platform)
set(allowed_log      common platform log)
set(allowed_reader   common format reader)
set(allowed_jetdb    common format jetdb)
set(allowed_rebuild  common format platform log reader jetdb rebuild)
set(allowed_recovery common format platform log reader jetdb rebuild recovery)
set(allowed_engine   common format platform log reader jetdb rebuild recovery engine)
# Front ends see the engine API; the desktop program also its platform layers.
set(allowed_cli      cli engine)
set(allowed_ui       ui engine platform)

set(modules common format platform log reader jetdb rebuild recovery engine cli ui)
set(violations 0)
foreach(module IN LISTS modules)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${module}/*.h" "${SOURCE_DIR}/${module}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[A-Za-z0-9_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([A-Za-z0-9_]+)/.*" "\\1" target "${line}")
      list(FIND modules "${target}" known)
      if(known EQUAL -1)
        continue()
      endif()
      list(FIND allowed_${module} "${target}" ok)
      if(ok EQUAL -1)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        message(SEND_ERROR "layering: ${shown} includes ${target}/ (${module} may include: ${allowed_${module}})")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) point the wrong way")
endif()
message(STATUS "layering: every include points down")
