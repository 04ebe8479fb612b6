# Installs the build tree into a fresh prefix, then builds the README's tour against it twice: as
# a CMake project with find_package(TQIviDCPower) and tqivi::core, and with the flags pkg-config
# gives for tqividcpower. Each tour program must run to its end.
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... -DLINK_FLAGS=... -P this file
cmake_minimum_required(VERSION 3.25)

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed (${status}):\n${out}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The tour as the README shows it: its includes first, its statements inside main.
file(READ ${SOURCE_DIR}/README.md readme)
string(FIND "${readme}" "## A five-minute tour" at)
if(at LESS 0)
    message(FATAL_ERROR "README.md: no tour found")
endif()
string(SUBSTRING "${readme}" ${at} -1 readme)
string(FIND "${readme}" "```cpp\n" start)
if(start LESS 0)
    message(FATAL_ERROR "README.md: the tour has no C++ block")
endif()
math(EXPR start "${start} + 7")
string(SUBSTRING "${readme}" ${start} -1 readme)
string(FIND "${readme}" "\n```" end)
string(SUBSTRING "${readme}" 0 ${end} tour)
string(REPLACE ";" "\\;" tour "${tour}")
string(REPLACE "\n" ";" lines "${tour}")
set(includes "")
set(body "")
foreach(line IN LISTS lines)
    if(line MATCHES "^#include")
        string(APPEND includes "${line}\n")
    else()
        string(APPEND body "    ${line}\n")
    endif()
endforeach()
file(WRITE ${WORK_DIR}/tour/tour.cpp "${includes}\nint main() {\n${body}    (void)volts;\n}\n")
file(WRITE ${WORK_DIR}/tour/CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.25)
project(Tour LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(TQIviDCPower 0.1 REQUIRED)
add_executable(tour tour.cpp)
target_link_libraries(tour PRIVATE tqivi::core)
]=])

run("configuring the tour" ${CMAKE_COMMAND} -S ${WORK_DIR}/tour -B ${WORK_DIR}/tour/build
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
run("building the tour" ${CMAKE_COMMAND} --build ${WORK_DIR}/tour/build)
run("running the tour" ${WORK_DIR}/tour/build/tour)

file(GLOB_RECURSE pc_file ${prefix}/*/tqividcpower.pc)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
execute_process(COMMAND pkg-config --cflags --libs tqividcpower RESULT_VARIABLE status
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know tqividcpower in ${pc_dir}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(link_flags UNIX_COMMAND "${LINK_FLAGS}")
run("compiling the tour with pkg-config's flags" ${CXX} ${WORK_DIR}/tour/tour.cpp ${flags}
    ${link_flags} -o ${WORK_DIR}/tour/tour-pkg-config)
run("running the tour built with pkg-config's flags" ${WORK_DIR}/tour/tour-pkg-config)
