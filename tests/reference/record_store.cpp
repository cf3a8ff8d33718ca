/*
 * Hands out one program-wide store, built on the first call.
 */
#include "reference/record_store.h"

using namespace mlfs;

RecordStore& record_store() {
    static RecordStore store;
    return store;
}
