# Installs the build tree into a fresh prefix, then builds against it only:
# - the README's tour (polling driven by the headless loop), as a CMake project with
#   find_package(TQIviDCPower) and tqivi::core, and with the flags pkg-config gives;
# - a host that saves the control's state and restores it into a new control (save_restore.cpp);
# - a host that does what the command-line host does around the control: logical names, readings
#   straight from the class driver, direct I/O refused by its error code (driver_host.cpp);
# - every installed public header compiled alone, so that each holds what it names;
# - when the Qt layer was installed, the README's Qt example with find_package(TQIviDCPower
#   COMPONENTS widgets) and tqivi::widgets, Qt's keywords on, <QObject> included first.
# - when the Designer plugin was built, that it lies under Qt's plugin folder of the prefix.
# Each program runs to its end against the simulated supply.
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... -DLINK_FLAGS=... -P this file
cmake_minimum_required(VERSION 3.25)

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed (${status}):\n${out}")
    endif()
endfunction()

# The first C++ block after heading in the README: its #include lines into ${prefix}_INCLUDES,
# the rest, indented, into ${prefix}_BODY.
function(readme_block heading prefix)
    file(READ ${SOURCE_DIR}/README.md readme)
    string(FIND "${readme}" "${heading}" at)
    if(at LESS 0)
        message(FATAL_ERROR "README.md: no section '${heading}'")
    endif()
    string(SUBSTRING "${readme}" ${at} -1 readme)
    string(FIND "${readme}" "```cpp\n" start)
    if(start LESS 0)
        message(FATAL_ERROR "README.md: '${heading}' has no C++ block")
    endif()
    math(EXPR start "${start} + 7")
    string(SUBSTRING "${readme}" ${start} -1 readme)
    string(FIND "${readme}" "\n```" end)
    string(SUBSTRING "${readme}" 0 ${end} block)
    string(REPLACE ";" "\\;" block "${block}")
    string(REPLACE "\n" ";" lines "${block}")
    set(includes "")
    set(body "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^#include")
            string(APPEND includes "${line}\n")
        else()
            string(APPEND body "    ${line}\n")
        endif()
    endforeach()
    set(${prefix}_INCLUDES "${includes}" PARENT_SCOPE)
    set(${prefix}_BODY "${body}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# The exported targets hand their users the installed headers only, never the source tree.
file(GLOB exported ${prefix}/*/cmake/TQIviDCPower/*Targets.cmake)
foreach(file IN LISTS exported)
    file(READ ${file} text)
    string(FIND "${text}" "${SOURCE_DIR}" at)
    if(at GREATER_EQUAL 0)
        message(FATAL_ERROR "${file} names the source tree ${SOURCE_DIR}")
    endif()
endforeach()

# The Designer plugin lies in designer/ of Qt's plugin folder under the prefix, where
# QT_PLUGIN_PATH=<prefix>/<Qt's plugin folder> (or the prefix /usr) makes Designer find it.
if(EXISTS ${BUILD_DIR}/plugins/designer)
    file(GLOB_RECURSE plugin ${prefix}/libtqividcpowerplugin.so)
    if(NOT plugin MATCHES "/qt6/plugins/designer/libtqividcpowerplugin.so$")
        message(FATAL_ERROR "the Designer plugin is not under Qt's plugin folder: '${plugin}'")
    endif()
endif()

# The tour ends by checking that the polling delivered readings.
readme_block("## A five-minute tour" tour)
file(WRITE ${WORK_DIR}/hosts/tour.cpp "${tour_INCLUDES}\nint main() {\n${tour_BODY}"
     "    (void)volts;\n    return readings > 0 ? 0 : 1;\n}\n")
file(COPY ${SOURCE_DIR}/tests/package/save_restore.cpp ${SOURCE_DIR}/tests/package/driver_host.cpp
     DESTINATION ${WORK_DIR}/hosts)
set(hosts tour save_restore driver_host)

# One translation unit per installed header of folder, including that header alone, in
# hosts/headers/<target>/.
function(header_units folder target)
    file(GLOB headers RELATIVE ${prefix}/include ${prefix}/include/${folder}/*.h)
    foreach(header IN LISTS headers)
        string(MAKE_C_IDENTIFIER "${header}" name)
        file(WRITE ${WORK_DIR}/hosts/headers/${target}/${name}.cpp "#include \"${header}\"\n")
    endforeach()
endfunction()
header_units(tqivi core_headers)

file(GLOB widgets_config ${prefix}/*/cmake/TQIviDCPower/TQIviDCPowerWidgetsTargets.cmake)
set(qt_project "")
if(widgets_config)
    # The example runs inside main with a window; the event loop turns once so the panel paints.
    readme_block("## Front panels (Qt 6)" qt)
    file(WRITE ${WORK_DIR}/hosts/qt_example.cpp "#include <QObject>\n#include <QApplication>\n"
         "#include <QTimer>\n#include <QWidget>\n${qt_INCLUDES}\n"
         "int main(int argc, char** argv) {\n    QApplication app(argc, argv);\n"
         "    QWidget frame;\n    QWidget* window = &frame;\n${qt_BODY}"
         "    window->show();\n    QTimer::singleShot(100, &app, &QApplication::quit);\n"
         "    app.exec();\n    host->Detach();\n    return supply.Panel() != nullptr ? 0 : 1;\n}\n")
    header_units(tqivi/widgets widget_headers)
    set(qt_project [=[
find_package(TQIviDCPower 0.1 REQUIRED COMPONENTS widgets)
add_executable(qt_example qt_example.cpp)
target_link_libraries(qt_example PRIVATE tqivi::widgets)
file(GLOB widget_headers headers/widget_headers/*.cpp)
add_library(widget_headers OBJECT ${widget_headers})
target_link_libraries(widget_headers PRIVATE tqivi::widgets)
]=])
    list(APPEND hosts qt_example)
else()
    message(STATUS "the Qt layer is not installed: the Qt example is not built")
endif()

file(WRITE ${WORK_DIR}/hosts/CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.25)
project(Hosts LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(TQIviDCPower 0.1 REQUIRED)
foreach(host tour save_restore driver_host)
    add_executable(${host} ${host}.cpp)
    target_link_libraries(${host} PRIVATE tqivi::core)
endforeach()
file(GLOB core_headers headers/core_headers/*.cpp)
add_library(core_headers OBJECT ${core_headers})
target_link_libraries(core_headers PRIVATE tqivi::core)
]=] "${qt_project}")

run("configuring the hosts" ${CMAKE_COMMAND} -S ${WORK_DIR}/hosts -B ${WORK_DIR}/hosts/build
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
run("building the hosts" ${CMAKE_COMMAND} --build ${WORK_DIR}/hosts/build)
set(ENV{QT_QPA_PLATFORM} offscreen)
foreach(host IN LISTS hosts)
    run("running ${host}" ${WORK_DIR}/hosts/build/${host})
endforeach()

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
run("compiling the tour with pkg-config's flags" ${CXX} ${WORK_DIR}/hosts/tour.cpp ${flags}
    ${link_flags} -o ${WORK_DIR}/hosts/tour-pkg-config)
run("running the tour built with pkg-config's flags" ${WORK_DIR}/hosts/tour-pkg-config)
