# Rolvena: `make run` to play, `make test` to check everything.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup configure build run test bench assets fuzz clean install deb web web-serve check-fresh

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/apps/desktop/rolvena $(ARGS)

# The native build and the browser's (mostly SDL's one-core configure, once) side by side.
test:
	@$(MAKE) --no-print-directory -j2 build web
	@JOBS=$(JOBS) bash scripts/run-tests.sh $(BUILD)

# What a new user gets: `make test` on a bare Debian root (debootstrap), from a clone of the
# committed HEAD. Needs root; CI runs it when the packages, the setup or a build script change.
check-fresh:
	@JOBS=$(JOBS) bash scripts/check-fresh-machine.sh

PREFIX ?= /usr/local
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

deb: build
	@cd $(BUILD) && cpack -G DEB

bench: build web
	@bash scripts/run-bench.sh $(BUILD)

assets: setup
	@bash scripts/setup-node.sh
	@bash assets/build.sh

fuzz: setup
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DROLVENA_FUZZ=ON -DROLVENA_BENCH=OFF >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS)
	@bash scripts/run-fuzz.sh $(BUILD)-fuzz

# The browser build, apart from the native one: $(BUILD)/web holds the page and its files.
web: setup
	@JOBS=$(JOBS) bash scripts/build-web.sh $(BUILD)

# WEB_ADDRESS=0.0.0.0 lets a phone on the same network open it; RANKING=http://127.0.0.1:8787 serves
# that ranking server's /v1 on the page's origin.
WEB_PORT ?= 8080
WEB_ADDRESS ?= 127.0.0.1
web-serve: web
	@RANKING="$(RANKING)" /usr/bin/python3 scripts/serve-web.py $(BUILD)/web $(WEB_PORT) $(WEB_ADDRESS)

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz
