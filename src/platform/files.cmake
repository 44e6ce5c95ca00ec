# The DOS file, environment and clock services on POSIX.
target_sources(morvane_platform PRIVATE directory_reader.cc dos_path.cc dos_wildcard.cc
                                        errno_map.cc host_paths.cc posix_dos.cc posix_file.cc
                                        posix_find.cc)

# A fault-injecting Dos for the tests of every subsystem.
add_library(morvane_platform_testing STATIC testing/fault_dos.cc)
target_link_libraries(morvane_platform_testing PUBLIC morvane_platform)

morvane_test(platform_files_test dos_path_test.cc dos_wildcard_test.cc errno_map_test.cc
             posix_dos_test.cc posix_file_test.cc posix_find_test.cc
             LIBS morvane_platform morvane_platform_testing)
morvane_test(platform_fault_dos_test testing/fault_dos_test.cc
             LIBS morvane_platform morvane_platform_testing)
