# Front door: `make` builds build/morvane, `make test` runs the suite, `make demo` runs a sample GEcho system.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test demo format clean

all: build

build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@rm -rf $(BUILD)/demo
	@$(BUILD)/tools/make_sample $(BUILD)/demo
	@cd $(BUILD)/demo && GE='C:\GECHO' MORVANE_DRIVE_C=$(CURDIR)/$(BUILD)/demo/c ../morvane

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf $(BUILD)
