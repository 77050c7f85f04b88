# Two commands: `make run` builds and starts the demo, `make test` builds and
# runs every test. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build screenshot clean

run: build
	cd $(BUILD) && ./qev_demo_linux

test:
	tools/install-deps.sh --test
	$(MAKE) --no-print-directory compile
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

build:
	tools/install-deps.sh
	$(MAKE) --no-print-directory compile

.PHONY: compile
compile:
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD)

# Refreshes the README's screenshot from the real-window test.
screenshot: test
	cp $(BUILD)/screenshot.png docs/screenshot.png

clean:
	rm -rf $(BUILD)
