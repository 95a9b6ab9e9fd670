/*
 * Holds the one instance that input and search threads share.
 */
#include "search/inputs.h"

SearchInputs searchInputs;
