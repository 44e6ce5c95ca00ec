target_sources(morvane_platform PRIVATE posix_dos.cc)
