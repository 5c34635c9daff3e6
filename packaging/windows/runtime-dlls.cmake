# Run at install time (packaging/windows/CMakeLists.txt): beside the program and the plug-ins
# already installed, the DLLs they import that are found in QUARVEL_DLL_DIRS, and those DLLs'
# own imports; what is found nowhere there is the system's own. Then every program file is
# stripped with QUARVEL_STRIP, its time stamp QUARVEL_STRIP_EPOCH.
#
# CMake reads the imports of PE files with objdump, but takes their names in lower case, as
# Windows compares them; on this file system "qt6core.dll" is not Qt6Core.dll. So the folders are
# looked through in QUARVEL_DLL_NAMES, a folder of links under lower-case names, and each DLL
# is installed under its own name.

set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${QUARVEL_OBJDUMP})

file(REMOVE_RECURSE ${QUARVEL_DLL_NAMES})
file(MAKE_DIRECTORY ${QUARVEL_DLL_NAMES})
foreach(dir IN LISTS QUARVEL_DLL_DIRS)
    file(GLOB dlls LIST_DIRECTORIES false ${dir}/*.dll)
    foreach(dll IN LISTS dlls)
        get_filename_component(name ${dll} NAME)
        string(TOLOWER ${name} lower)
        # The first folder's DLL of a name is the one, as in a search path.
        if(NOT EXISTS ${QUARVEL_DLL_NAMES}/${lower})
            file(CREATE_LINK ${dll} ${QUARVEL_DLL_NAMES}/${lower} SYMBOLIC)
        endif()
    endforeach()
endforeach()

set(root $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX})
file(GET_RUNTIME_DEPENDENCIES
    EXECUTABLES ${root}/Quarvel_Control.exe
    MODULES ${root}/platforms/qwindows.dll ${root}/styles/qwindowsvistastyle.dll
    DIRECTORIES ${QUARVEL_DLL_NAMES}
    RESOLVED_DEPENDENCIES_VAR found
    UNRESOLVED_DEPENDENCIES_VAR system)
foreach(link IN LISTS found)
    file(REAL_PATH ${link} dll)
    message(STATUS "Imported: ${dll}")
    file(INSTALL ${dll} DESTINATION ${root})
endforeach()
list(JOIN system " " system)
message(STATUS "The system's own: ${system}")

file(GLOB_RECURSE programs LIST_DIRECTORIES false ${root}/*.exe ${root}/*.dll)
foreach(program IN LISTS programs)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUARVEL_STRIP_EPOCH}
                            ${QUARVEL_STRIP} --strip-unneeded ${program}
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
