target_sources(morvane_platform PRIVATE byte_sink.cc cp437.cc page_text.cc screen.cc screen_dump.cc
                                        terminal_renderer.cc text_screen.cc transcript_renderer.cc)

# Drives the screen like the run, for the end-to-end test.
add_executable(screen_probe screen_probe.cc)
target_link_libraries(screen_probe PRIVATE morvane_platform)

morvane_test(screen_test screen_test.cc LIBS morvane_platform)
morvane_test(text_screen_test text_screen_test.cc LIBS morvane_platform)
morvane_test(cp437_test cp437_test.cc LIBS morvane_platform)
morvane_test(transcript_renderer_test transcript_renderer_test.cc LIBS morvane_platform)
morvane_test(terminal_renderer_test terminal_renderer_test.cc LIBS morvane_platform)
morvane_test(screen_dump_test screen_dump_test.cc LIBS morvane_platform)
morvane_test(screen_end_to_end_test screen_end_to_end_test.cc LIBS morvane_platform)
if(TARGET screen_end_to_end_test)
  target_compile_definitions(screen_end_to_end_test PRIVATE
                             SCREEN_PROBE_PATH="$<TARGET_FILE:screen_probe>")
  add_dependencies(screen_end_to_end_test screen_probe)
endif()
