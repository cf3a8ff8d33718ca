// The compact store of a data set, read as the program reads it, as a copy
// that a test keeps beside the linked unit records of the same files.
#pragma once

#include <filesystem>

#include "data/unit_store.h"
#include "profile/model_profile.h"

using namespace mlfs;

// Reads the three data files of the profile in dir into a store of its own.
UnitStore read_store_copy(const std::filesystem::path& dir);
