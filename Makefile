# Wraps the CMake build. `make demo` and `make test` work on a fresh machine: they install what
# is missing, configure, build, and run the main job or the tests.
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 30

.PHONY: all deps configure build demo test sanitize fuzz clean

all: build

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The main job on the built-in sample head: the Modeler tool grows its scalp, the layer and the
# preview go to kempt-demo/.
demo: build
	$(BUILD_DIR)/kempt servers $(BUILD_DIR)/plugins/plexmod.p $(BUILD_DIR)/plugins/anchor.p \
	  $(BUILD_DIR)/plugins/comptress.p $(BUILD_DIR)/plugins/lustra.p
	mkdir -p kempt-demo
	$(BUILD_DIR)/kempt grow -o kempt-demo/fibers.lwo --preview kempt-demo/preview.png
	@echo "kempt-demo/fibers.lwo: the sample head with its fibers; kempt-demo/preview.png: the preview"

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B $(ASAN_BUILD_DIR) -DKEMPT_SANITIZE=ON -DKEMPT_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	cd $(ASAN_BUILD_DIR) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# The file readers under libFuzzer (clang), each for FUZZ_SECONDS.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -DKEMPT_FUZZ=ON -DKEMPT_BENCHMARKS=OFF \
	  -DKEMPT_FUZZ_SECONDS=$(FUZZ_SECONDS) $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzz_all
	cd $(FUZZ_BUILD_DIR) && ctest --output-on-failure -R '^fuzz\.'

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(FUZZ_BUILD_DIR)
