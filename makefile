# Builds the optimised engine at the top of the source tree, for test farms such as
# OpenBench:  make EXE=<name>  (the same build as tools/build.sh; CXX chooses the
# compiler: a clang++ or a g++). The engine finds the shipped data files in data/.
EXE ?= korvane
BUILD_DIR ?= build/makefile

ifeq ($(origin CXX),default)
  COMPILER := auto
else ifneq (,$(findstring clang,$(CXX)))
  COMPILER := clang
else
  COMPILER := gcc
endif

.PHONY: all clean
all:
	KORVANE_COMPILER=$(COMPILER) $(if $(filter auto,$(COMPILER)),,KORVANE_CXX=$(CXX)) ./tools/build.sh $(BUILD_DIR)
	cp $(BUILD_DIR)/korvane $(EXE)

clean:
	rm -rf $(BUILD_DIR) $(EXE)
