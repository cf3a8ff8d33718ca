#include "reference/record_store.h"

RecordStore& record_store() {
    static RecordStore store;
    return store;
}
