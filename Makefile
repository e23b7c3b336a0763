# The program's two everyday commands, and the benchmarks.
BUILD ?= build
BIN := $(BUILD)/bin
JOBS ?= $(shell nproc)
# The password of the installation's existing database files; a real office keeps its own in qrl.conf.
DEMO_DB_PASSWORD ?= 5283705926

.PHONY: run test bench build deps demo fuzz fuzz-build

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

# libFuzzer targets in their own clang build folder; each runs FUZZ_SECONDS on its seed corpus in
# fuzz/corpus/<target> (new inputs go to $(FUZZ_BUILD)/corpus, findings to $(FUZZ_BUILD)/findings).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := varformat date xml jet
# Per target: the longest input tried (exchange files need room for their markup).
FUZZ_MAX_LEN_xml := 65536
FUZZ_MAX_LEN_jet := 8192

fuzz-build: deps
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRL_FUZZ=ON $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))

fuzz: fuzz-build
	@for t in $(FUZZ_TARGETS); do \
		echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
		mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/findings/$$t; \
		case $$t in xml) len=$(FUZZ_MAX_LEN_xml);; jet) len=$(FUZZ_MAX_LEN_jet);; *) len=4096;; esac; \
		QT_QPA_PLATFORM=offscreen $(FUZZ_BUILD)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=$$len \
			-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
			-artifact_prefix=$(FUZZ_BUILD)/findings/$$t/ $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t \
			|| { echo "fuzz_$$t found a fault: see $(FUZZ_BUILD)/findings/$$t/"; exit 1; }; \
	done
