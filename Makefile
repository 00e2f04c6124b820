# Thin driver over CMake; the build lives in build/.
BUILD := build
CMAKE_FLAGS ?=

.PHONY: all build test demo clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j 2

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j 2

# Lists every item of a demo setup file that the project makes itself.
demo: build
	@rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo
	@$(BUILD)/make_demo_setup $(BUILD)/demo/SETUP.TW
	@echo '--- twtune, list mode (answered through a pipe)'
	@cd $(BUILD)/demo && yes '' | env -u TW ../twtune

clean:
	rm -rf $(BUILD)
