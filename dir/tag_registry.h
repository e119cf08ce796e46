/*
 * tag_registry.h - private declarations of the tag registry shared by the
 * dir/ sources: the process-wide tag extender and ignore list as the
 * directory defaults and the readers see them.
 */
#ifndef RASTKIT_DIR_TAG_REGISTRY_H
#define RASTKIT_DIR_TAG_REGISTRY_H

#include "core/handle.h"

namespace rk {

/* The process-wide tag extender currently installed (may be null). */
TagExtender tagExtender(void);

/* 1 when the tag is on the process-wide ignore list, else 0. */
int tagIsIgnored(uint32_t tag);

}  // namespace rk

#endif /* RASTKIT_DIR_TAG_REGISTRY_H */
