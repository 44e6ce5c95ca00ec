# Front door: `make` builds build/morvane (and the tests, when GoogleTest is installed),
# `make test` runs the suite, `make demo` runs a sample GEcho system, `make install` installs
# the program, its man page and the examples under PREFIX, `make uninstall` removes them again,
# `make deb` builds a Debian package. Each first installs the Debian packages it needs that are
# missing (tools/setup.sh, from the list in tools/debian_packages.txt).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
SETUP = tools/setup.sh
# The stage of tools/debian_packages.txt the goal needs; its prerequisites see the same.
STAGE = build
test: STAGE = test
deb: STAGE = deb

.PHONY: all build setup configure test demo install uninstall deb format clean

all: build

setup:
	@$(SETUP) $(STAGE)

configure: setup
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

# DESTDIR, when given, is put in front of PREFIX (for staging); uninstall takes the same two.
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target morvane packaged_docs -- --no-print-directory
	@tools/install.sh install $(BUILD) $(abspath $(PREFIX))

uninstall: configure
	@cmake --build $(BUILD) -j $(JOBS) --target morvane packaged_docs -- --no-print-directory
	@tools/install.sh uninstall $(BUILD) $(abspath $(PREFIX))

# The package is built in a tree of its own, with the flags Debian builds its packages with
# (hardened: fortify, stack protector, relro, bindnow), and lands in $(BUILD).
deb: setup
	@DEB_BUILD_MAINT_OPTIONS=hardening=+all; export DEB_BUILD_MAINT_OPTIONS; \
	  cmake -S . -B $(BUILD)/deb -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)/deb -j $(JOBS) --target morvane packaged_docs -- --no-print-directory
	@rm -f $(BUILD)/deb/morvane_*.deb
	@cd $(BUILD)/deb && cpack -G DEB
	@mv $(BUILD)/deb/morvane_*.deb $(BUILD)/

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf $(BUILD)
