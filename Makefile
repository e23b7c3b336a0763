# The program's two everyday commands, and the benchmarks.
BUILD ?= build
BIN := $(BUILD)/bin
JOBS ?= $(shell nproc)
# The password of the installation's existing database files; a real office keeps its own in qrl.conf.
DEMO_DB_PASSWORD ?= 5283705926

.PHONY: run test bench build deps demo

deps:
	./scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

# The demo keeps its settings inside the build folder, so the user's own store is never touched.
demo: build
	@if [ ! -f $(BIN)/qrl.mdb ]; then \
		QRL_DB_PASSWORD=$(DEMO_DB_PASSWORD) $(BIN)/qrl-admin init-db $(BIN) --demo && \
		XDG_CONFIG_HOME=$(abspath $(BUILD))/demo-config $(BIN)/qrl-admin demo-settings --station A001 --format T01; \
	fi

run: demo
	XDG_CONFIG_HOME=$(abspath $(BUILD))/demo-config $(BIN)/qrl

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b --benchmark_min_time=0.2 || exit 1; done
