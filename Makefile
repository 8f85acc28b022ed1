# Entry points. Every target installs missing dependencies first.
#
# Jobs: the smaller of the cores and the available memory over what one compile needs. The
# largest compile (a test file of the launcher, -O2 -g) measured 1.05 GiB of resident memory;
# 1.5 GiB a job leaves room for the links and for growth. JOBS=N overrides.
COMPILE_MIB ?= 1536
CORES := $(shell nproc)
AVAILABLE_MIB := $(shell awk '/^MemAvailable:/ { print int($$2 / 1024) }' /proc/meminfo 2>/dev/null)
ifeq ($(origin JOBS),undefined)
JOBS := $(shell c=$(CORES); m=$$(( $(or $(AVAILABLE_MIB),0) / $(COMPILE_MIB) )); [ $$m -lt 1 ] && m=1; \
	[ $$m -lt $$c ] && echo $$m || echo $$c)
JOBS_WHY := the smaller of $(CORES) cores and $(AVAILABLE_MIB) MiB available / $(COMPILE_MIB) MiB a compile
else
JOBS_WHY := as given
endif
FRAMES ?= 600
# WERROR=ON: compiler warnings fail the default build too (CI's `make test`; the sanitizer and fuzz
# presets always do).
WERROR ?= OFF
SAY_JOBS = @echo "make: $(JOBS) jobs ($(JOBS_WHY))"

.PHONY: all deps build test run asan tsan fuzz bench clean jobs

all: build

# The job count alone (for scripts).
jobs:
	@echo $(JOBS)

deps:
	@bash scripts/install-deps

build: deps
	$(SAY_JOBS)
	cmake --preset default -DORVANE_WARNINGS_AS_ERRORS=$(WERROR) >/dev/null
	cmake --build --preset default -j $(JOBS)

test: build
	ctest --preset default -j $(JOBS)

run: build
	bash scripts/run

asan: deps
	$(SAY_JOBS)
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

tsan: deps
	$(SAY_JOBS)
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS) --target $$(bash scripts/threaded-targets)
	ctest --preset tsan -j $(JOBS)

fuzz: deps
	$(SAY_JOBS)
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	bash scripts/fuzz-smoke build/fuzz 20 $(JOBS)

bench: build
	bash scripts/bench

clean:
	rm -rf build
