# Makes <build>/wine-run the emulator of every cross-built Windows program: CTest, test
# discovery and add_custom_command run the .exe files through it.
if(NOT QUORVANEL_WINE)
  find_program(QUORVANEL_WINE NAMES wine64 wine HINTS /usr/lib/wine)
endif()
if(NOT QUORVANEL_WINE)
  message(FATAL_ERROR "Wine is needed to run the Windows build's programs (Debian: apt-get install wine64 wine)")
endif()
set(QUORVANEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/CMakeFiles/wine-run @ONLY)
file(COPY ${CMAKE_BINARY_DIR}/CMakeFiles/wine-run DESTINATION ${CMAKE_BINARY_DIR}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
