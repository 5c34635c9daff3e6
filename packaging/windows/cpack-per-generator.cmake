# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE): the zip holds one folder named
# after the version; an installer has no such folder.
if(CPACK_GENERATOR STREQUAL "ZIP")
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
