# One generated constant for the build version: TILLORA_VERSION when given (a
# packaged build sets it), else the project version plus the git commit when the
# tree is a checkout, "0.0.0-dev" otherwise.
set(TILLORA_VERSION "" CACHE STRING "Build version to compile in and package (empty: project version and git commit)")
find_package(Git QUIET)
set(TILLORA_GIT_COMMIT "")
if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=10 HEAD
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE TILLORA_GIT_COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET RESULT_VARIABLE _git_rc)
    if(NOT _git_rc EQUAL 0)
        set(TILLORA_GIT_COMMIT "")
    endif()
endif()
if(TILLORA_VERSION)
    # It ends up in a C string and is the Debian package version.
    if(NOT TILLORA_VERSION MATCHES "^[0-9][A-Za-z0-9.+~-]*$")
        message(FATAL_ERROR "TILLORA_VERSION \"${TILLORA_VERSION}\": must start with a digit and hold only letters, digits and . + ~ -")
    endif()
    set(TILLORA_BUILD_VERSION "${TILLORA_VERSION}")
elseif(TILLORA_GIT_COMMIT)
    set(TILLORA_BUILD_VERSION "${PROJECT_VERSION}+g${TILLORA_GIT_COMMIT}")
else()
    set(TILLORA_BUILD_VERSION "0.0.0-dev")
endif()
configure_file(${CMAKE_SOURCE_DIR}/src/utils/buildinfo.h.in ${CMAKE_BINARY_DIR}/generated/utils/buildinfo.h @ONLY)
