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

# Updates a demo setup file that the project makes itself, then lists it.
demo: build
	@rm -rf $(BUILD)/demo && mkdir -p $(BUILD)/demo/TW
	@$(BUILD)/make_demo_setup $(BUILD)/demo/TW/SETUP.TW
	@echo '--- twtune =LogFile:c:\tw.log +Limited_Answer =RetryDelay:10  (TW=TW)'
	@cd $(BUILD)/demo && TW=TW ../twtune =LogFile:c:\\tw.log +Limited_Answer =RetryDelay:10
	@echo '--- twtune  (list mode, answered through a pipe)'
	@cd $(BUILD)/demo && yes '' | TW=TW ../twtune

clean:
	rm -rf $(BUILD)
