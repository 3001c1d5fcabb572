/*
 * The one SearchState of a run; every field starts at zero.
 */
#include "common/state.h"

SearchState search_state;
