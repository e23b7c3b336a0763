# The program's two everyday commands, and the benchmarks.
BUILD ?= build
BIN := $(BUILD)/bin
JOBS ?= $(shell nproc)
# The demo installation's password (a new file's has at least 12 characters); a real office keeps its own in qrl.conf.
DEMO_DB_PASSWORD ?= demo-5283705926

.PHONY: run test bench build build-all deps demo fuzz fuzz-build package

# The program and its tools alone: what the programs need to run and to be built.
deps:
	./scripts/install-deps run build

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target qrl qrl-admin

# Everything, tests and benchmarks included.
build-all:
	./scripts/install-deps run build test
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

# The demo keeps its settings inside the build folder, so the user's own store is never touched.
demo: build
	@if [ ! -f $(BIN)/qrl.mdb ]; then \
		QRL_DB_PASSWORD=$(DEMO_DB_PASSWORD) $(BIN)/qrl-admin init-db $(BIN) --demo && \
		XDG_CONFIG_HOME=$(abspath $(BUILD))/demo-config $(BIN)/qrl-admin demo-settings --station A001 --format T01; \
	fi

run: demo
	XDG_CONFIG_HOME=$(abspath $(BUILD))/demo-config $(BIN)/qrl

test: build-all
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The Debian package, from a build folder of its own with the two programs only.
PACKAGE_BUILD ?= build-package
package:
	./scripts/install-deps run build package
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
		-DCMAKE_CXX_FLAGS="-D_FORTIFY_SOURCE=2" -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro,-z,now" $(CMAKE_ARGS)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB
	@ls $(PACKAGE_BUILD)/qrl_*.deb

bench: build-all
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b --benchmark_min_time=0.2 || exit 1; done

# libFuzzer targets in their own clang build folder; each runs FUZZ_SECONDS on its seed corpus in
# fuzz/corpus/<target> (new inputs go to $(FUZZ_BUILD)/corpus, findings to $(FUZZ_BUILD)/findings).
# fuzz_jetfile damages the row pages of a Jet 4 file made with the fixture generator in QRL_MDB_SAMPLES;
# libmdb's own warnings about the damage are silenced (-close_fd_mask=2 keeps the fuzzer's reports) and
# its leaks on damaged files are not ours to find.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := varformat date xml jet jetfile
# The shared Jet 4 sample folder: beside the source tree unless QRL_MDB_SAMPLES names another.
QRL_MDB_SAMPLES ?= $(abspath ../shared/mdb)
FUZZ_JET_BASE := $(FUZZ_BUILD)/jet-base.mdb

fuzz-build:
	./scripts/install-deps run build fuzz
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRL_FUZZ=ON $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))

fuzz: fuzz-build
	@for t in $(FUZZ_TARGETS); do \
		opts="-max_len=4096"; \
		case $$t in \
		xml) opts="-max_len=65536";; \
		jet) opts="-max_len=8192";; \
		jetfile) \
			if ! python3 $(QRL_MDB_SAMPLES)/mkjet4.py $(QRL_MDB_SAMPLES)/spec_zh.json \
				$(QRL_MDB_SAMPLES)/V2000_with-password.mdb $(FUZZ_JET_BASE) >/dev/null 2>&1; then \
				echo "== fuzz_jetfile skipped: no fixture generator in $(QRL_MDB_SAMPLES)"; continue; \
			fi; \
			opts="-max_len=1024 -detect_leaks=0 -close_fd_mask=2";; \
		esac; \
		echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
		mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/findings/$$t; \
		QT_QPA_PLATFORM=offscreen QRL_FUZZ_JET_BASE=$(FUZZ_JET_BASE) $(FUZZ_BUILD)/fuzz/fuzz_$$t \
			-max_total_time=$(FUZZ_SECONDS) $$opts -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
			-artifact_prefix=$(FUZZ_BUILD)/findings/$$t/ $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t \
			|| { echo "fuzz_$$t found a fault: see $(FUZZ_BUILD)/findings/$$t/"; exit 1; }; \
	done
