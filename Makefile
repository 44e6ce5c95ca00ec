# Front door: `make` builds build/morvane (and the tests, when GoogleTest is installed),
# `make test` runs the suite, `make demo` runs a sample GEcho system, `make install` installs
# the program, its man page and the examples under PREFIX, `make deb` builds a Debian package.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all build configure test demo install deb format clean

all: build

configure:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

test: configure
	@grep -q '^MORVANE_WITH_TESTS:INTERNAL=ON$$' $(BUILD)/CMakeCache.txt || { \
	  echo "make test: the suite needs GoogleTest: apt-get install libgtest-dev" >&2; exit 1; }
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target morvane make_sample -- --no-print-directory
	@rm -rf $(BUILD)/demo
	@$(BUILD)/tools/make_sample $(BUILD)/demo
	@cd $(BUILD)/demo && GE='C:\GECHO' MORVANE_DRIVE_C=$(CURDIR)/$(BUILD)/demo/c ../morvane

# DESTDIR, when given, is put in front of PREFIX (for staging).
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target morvane -- --no-print-directory
	@cmake --install $(BUILD) --prefix $(PREFIX)

deb: configure
	@command -v dpkg-shlibdeps >/dev/null || { \
	  echo "make deb: the package's dependencies need dpkg-shlibdeps: apt-get install dpkg-dev" >&2; \
	  exit 1; }
	@cmake --build $(BUILD) -j $(JOBS) --target morvane -- --no-print-directory
	@cd $(BUILD) && cpack -G DEB

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf $(BUILD)
