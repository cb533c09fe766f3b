/*
 * Translates DOS open flags to the host's one by one, as their values differ; the access mode is a
 * two-bit field and is compared whole.
 */
#include "platform/dos_files.h"

#include <fcntl.h>

int dosOpen(const char* name, int dosFlags, int permission) {
  int flags = 0;
  switch (dosFlags & dosf::ACCMODE) {
    case dosf::WRONLY: flags = O_WRONLY; break;
    case dosf::RDWR: flags = O_RDWR; break;
    default: flags = O_RDONLY; break;
  }
  if (dosFlags & dosf::APPEND) flags |= O_APPEND;
  if (dosFlags & dosf::CREAT) flags |= O_CREAT;
  if (dosFlags & dosf::TRUNC) flags |= O_TRUNC;
  if (dosFlags & dosf::EXCL) flags |= O_EXCL;
  return open(name, flags | O_CLOEXEC, permission);
}
