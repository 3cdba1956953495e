# The two commands of the project; each installs what the machine lacks first.
.PHONY: run test build format setup

run:
	@scripts/run

test:
	@scripts/test

build:
	@scripts/setup
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev

format:
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i

setup:
	@scripts/setup
