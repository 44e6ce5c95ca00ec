# target_sources(morvane_platform PRIVATE ...) and the tests of the screen.
