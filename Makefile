# Wraps the CMake build. `make demo` and `make test` work on a fresh machine: they install what
# is missing, configure, build, and run the main job or the tests.
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

TSAN_BUILD_DIR ?= build-tsan
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 30

.PHONY: all deps configure build demo test sanitize tsan fuzz clean clean-docs

all: build

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	@test -x $(BUILD_DIR)/kempt || echo "Building kempt, its plug-ins and its tests into $(BUILD_DIR)/ with $(JOBS) jobs: some minutes the first time (about 4 on 2 cores), seconds after that."
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The main job end to end on the demo's head: grow its hair, animate the head turning, render
# 48 frames with the hair shader and the compositor, into kempt-demo/ (kempt demo prints the
# steps and how to repeat each by hand).
demo: build
	$(BUILD_DIR)/kempt demo kempt-demo

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer. libasan's own
# bookkeeping of __tls_get_addr misreads glibc's thread-local blocks (garbage "DTLS" ranges that
# crash LeakSanitizer's scan at exit, depending on the executable's layout), so it is off: the
# static thread-local blocks are still scanned for pointers.
sanitize: deps
	cmake -S . -B $(ASAN_BUILD_DIR) -DKEMPT_SANITIZE=ON -DKEMPT_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	cd $(ASAN_BUILD_DIR) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# The renderer's and the compositor's tests under ThreadSanitizer: only they and what they run
# (kempt and the plug-ins) are built. A report fails the run (a kempt child's report through its
# exit status 66).
tsan: deps
	cmake -S . -B $(TSAN_BUILD_DIR) -DKEMPT_TSAN=ON -DKEMPT_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD_DIR) -j $(JOBS) --target render_tests comptress_tests
	cd $(TSAN_BUILD_DIR) && export TSAN_OPTIONS=halt_on_error=1:exitcode=66:ignore_noninstrumented_modules=1:suppressions=$(CURDIR)/tests/tsan.supp && \
	  tests/render_tests && tests/comptress_tests

# The file readers under libFuzzer (clang), each for FUZZ_SECONDS.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -DKEMPT_FUZZ=ON -DKEMPT_BENCHMARKS=OFF \
	  -DKEMPT_FUZZ_SECONDS=$(FUZZ_SECONDS) $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzz_all
	cd $(FUZZ_BUILD_DIR) && ctest --output-on-failure -R '^fuzz\.'

# What the commands of README.md and docs/ write at the repository's root when run by hand, as
# .gitignore lists it; the docs test checks that this removes every file its blocks leave.
DOCS_OUTPUTS = *.lwo *.obj *.mtl *.png *.exr *.gif *.kset frames scene shot my-shot

clean: clean-docs
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(TSAN_BUILD_DIR) $(FUZZ_BUILD_DIR)

clean-docs:
	$(if $(wildcard $(DOCS_OUTPUTS)),rm -rf $(wildcard $(DOCS_OUTPUTS)),@true)
