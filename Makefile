# The two commands of the project; each installs what the machine lacks first.
.PHONY: run test build format setup

# FORM=phone, FORM=tablet or FORM=tablet-landscape starts the phone and tablet
# form in a window of that device's size; SIZE=WxH gives another size.
run:
	@scripts/run $(if $(FORM),--form $(FORM)) $(if $(SIZE),--size $(SIZE))

test:
	@scripts/test

build:
	@scripts/setup
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev

# The same files as the format test (cmake/CheckFormat.cmake) checks.
format_folders := app engine host quorvel_clipboard tests bench tools
clang_format := $(shell command -v clang-format-14 || echo clang-format)
format:
	@git ls-files -- $(foreach f,$(format_folders),'$(f)/*.h' '$(f)/*.cpp') | xargs $(clang_format) -i

setup:
	@scripts/setup
