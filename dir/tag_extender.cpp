/*
 * tag_extender.cpp - the two process-wide tag policies: the tag extender
 * that the directory defaults call after installing the core table, and the
 * list of tags a caller asked to ignore.
 *
 * Both are unguarded globals, meant to be set before files are opened.  The
 * ignore list holds at most kIgnoreCapacity distinct tags.
 */
#include "dir/tag_registry.h"

namespace {

constexpr int kIgnoreCapacity = 126;

TagExtender currentExtender = nullptr;

struct IgnoreList {
    int tags[kIgnoreCapacity];
    int count;
};
IgnoreList ignoreList = {};

bool ignoreListHolds(int tag)
{
    for (int i = 0; i < ignoreList.count; i++) {
        if (ignoreList.tags[i] == tag)
            return true;
    }
    return false;
}

}  // namespace

TagExtender rk::tagExtender(void) { return currentExtender; }

int rk::tagIsIgnored(uint32_t tag)
{
    return tag <= INT32_MAX && ignoreListHolds(static_cast<int>(tag)) ? 1 : 0;
}

extern "C" {

TagExtender TIFFSetTagExtender(TagExtender extender)
{
    TagExtender previous = currentExtender;
    currentExtender = extender;
    return previous;
}

int TIFFReassignTagToIgnore(int task, int tag)
{
    switch (task) {
    case TIS_STORE:
        if (ignoreList.count >= kIgnoreCapacity)
            return 0;
        if (!ignoreListHolds(tag))
            ignoreList.tags[ignoreList.count++] = tag;
        return 1;
    case TIS_EXTRACT:
        return ignoreListHolds(tag) ? 1 : 0;
    case TIS_EMPTY:
        ignoreList.count = 0;
        return 1;
    default:
        return 0;
    }
}

}  // extern "C"
