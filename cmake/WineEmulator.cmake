# Makes <build>/wine-run the emulator of every cross-built Windows program: CTest, test
# discovery and add_custom_command run the .exe files through it.
# Debian's wine64 package puts its loader under /usr/lib/wine; the wine package adds /usr/bin/wine.
find_program(QUORVANEL_WINE NAMES wine64 wine HINTS /usr/lib/wine DOC "Wine loader that runs the Windows programs")
if(NOT QUORVANEL_WINE)
  message(WARNING "Wine not found: building the Windows programs without their tests "
                  "(Debian: apt-get install wine64 wine)")
  set(QUORVANEL_TESTS OFF)
  return()
endif()
# Without it wine-run lets Wine start its own server, which quits between two programs.
find_program(QUORVANEL_WINESERVER NAMES wineserver HINTS /usr/lib/wine DOC "Wine server of that loader")
if(NOT QUORVANEL_WINESERVER)
  set(QUORVANEL_WINESERVER "")
endif()
set(QUORVANEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
# Every start of Wine that failed and was tried again leaves a line here.
set(QUORVANEL_WINE_RETRY_LOG ${CMAKE_BINARY_DIR}/wine-start-retries.log)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/CMakeFiles/wine-run @ONLY)
file(COPY ${CMAKE_BINARY_DIR}/CMakeFiles/wine-run DESTINATION ${CMAKE_BINARY_DIR}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
