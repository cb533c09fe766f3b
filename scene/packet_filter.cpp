#include "scene/packet_filter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "platform/dos_files.h"
#include "runtime/error.h"
#include "runtime/file_open.h"
#include "runtime/memory.h"

namespace {
constexpr int32_t kPacketBufferBytes = 4096;
// Read and write for everyone the umask allows, as any new file here.
constexpr int kNewFileMode = 0666;

// The filters not yet freed, newest first, for freeOpenPacketFilters.
struct OpenFilters {
  std::mutex lock;
  PacketFilter* head = nullptr;
};
OpenFilters gOpenFilters;

void linkOpenFilter(PacketFilter* filter) {
  std::lock_guard<std::mutex> hold(gOpenFilters.lock);
  filter->nextOpen = gOpenFilters.head;
  gOpenFilters.head = filter;
}

void unlinkOpenFilter(PacketFilter* filter) {
  std::lock_guard<std::mutex> hold(gOpenFilters.lock);
  for (PacketFilter** p = &gOpenFilters.head; *p != nullptr; p = &(*p)->nextOpen) {
    if (*p == filter) {
      *p = filter->nextOpen;
      break;
    }
  }
}

PacketFilter* newestOpenFilter() {
  std::lock_guard<std::mutex> hold(gOpenFilters.lock);
  return gOpenFilters.head;
}

void freePacketFilterObject(Object* object) { freePacketFilter(static_cast<PacketFilter*>(object)); }

int includeDepth(const PacketFilter* filter) {
  int depth = 0;
  for (const Stream* s = filter->srcStream; s != nullptr; s = s->next) ++depth;
  return depth;
}

bool isRegularFile(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// True when fd is the same file as one already open on the source stack; an
// include of it would never end.
bool isOpenSource(const PacketFilter* filter, int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  // Pipes and terminals have no file identity to loop on.
  if (!S_ISREG(st.st_mode)) return false;
  for (const Stream* s = filter->srcStream; s != nullptr; s = s->next) {
    struct stat other;
    if (::fstat(s->fd, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino) return true;
  }
  return false;
}

bool isDirectory(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// True for a device other than a terminal or the null device: it may never
// end (/dev/zero reads as endless empty packets). Regular files, pipes,
// sockets and terminals are read as streams.
bool isEndlessDevice(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  if (S_ISBLK(st.st_mode)) return true;
  if (!S_ISCHR(st.st_mode) || ::isatty(fd)) return false;
  struct stat null;
  return !(::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == st.st_rdev);
}

// The input's name in a message.
std::string inputName(int fd, const char* name) {
  return fd == STDIN_FILENO ? std::string("standard input") : "'" + std::string(name) + "'";
}

void closeSource(int fd) {
  if (fd != 0) ::close(fd);
}

// Reads an include packet's body and opens the file it names.
int followInclude(PacketFilter* filter, const PacketHeader* header) {
  Stream* src = filter->srcStream;
  uint32_t n = header->numBytes;
  if (n == 0) return 0;
  const uint8_t* body = fetchPtr(src, n);
  if (body == nullptr) {
    if (!(src->flags & STREAM_ERROR)) {
      Error("filterPackets: include packet body missing at offset %ld\n", static_cast<long>(src->totBytes));
      src->flags |= STREAM_ERROR;
    }
    return 1;
  }
  // The NUL may be missing in a damaged file: the name ends with the body.
  size_t length = strnlen(reinterpret_cast<const char*>(body), n);
  auto* name = static_cast<char*>(getBytes(static_cast<uint32_t>(length + 1)));
  std::memcpy(name, body, length);
  name[length] = '\0';
  advanceStream(src, n);
  int result = length == 0 ? 0 : pacInclude(filter, name);
  freeBytes(name);
  return result;
}

// A first packet that runs past the end of its file says the file is no
// packet file at all (a model or a picture given in its place); told in
// words before any reader sizes a record by it.
bool isPacketFile(Stream* src, const PacketHeader* header) {
  const long at = static_cast<long>(src->totBytes) - static_cast<long>(kPacketHeaderBytes);
  if (at != 0) return true;
  const int64_t left = bytesLeft(src);
  if (left < 0 || header->numBytes <= left) return true;
  Error("filterPackets: not a packet file (or one cut short): its first packet claims %lu bytes, the file holds %ld\n",
        static_cast<unsigned long>(header->numBytes), static_cast<long>(left) + static_cast<long>(kPacketHeaderBytes));
  src->flags |= STREAM_ERROR;
  return false;
}

// Unselected packet: copied to the output, or skipped.
int passPacket(PacketFilter* filter, const PacketHeader* header) {
  Stream* src = filter->srcStream;
  if (filter->dstStream != nullptr && filter->copyNoMatch == 1) {
    if (putPacketHeader(filter->dstStream, header) != 0) return 1;
    return copyItem(src, filter->dstStream, header->numBytes);
  }
  return skipItem(src, header->numBytes);
}

int runAction(PacketFilter* filter, const PacketAction* entry, const PacketHeader* header, PacketContext* ctx) {
  Stream* src = filter->srcStream;
  int32_t start = src->totBytes;
  if (entry->action(src, filter->dstStream, header, ctx) != 0) {
    // A reader that met a clean end of file before its body said nothing.
    if ((src->flags & STREAM_EOS) && !(src->flags & STREAM_ERROR))
      Error("filterPackets: packet body missing at offset %ld (M=%d, %lu bytes)\n", static_cast<long>(start),
            header->tag.major, static_cast<unsigned long>(header->numBytes));
    // The stream's own report says what failed; this says where.
    else if (filter->srcStream == src && (src->flags & STREAM_ERROR))
      Error("filterPackets: packet M=%d at offset %ld is cut short or damaged (%lu body bytes)\n",
            header->tag.major, static_cast<long>(start) - 8, static_cast<unsigned long>(header->numBytes));
    return 1;
  }
  // Every later header would be misread if the action was off by a byte.
  uint32_t used = static_cast<uint32_t>(src->totBytes) - static_cast<uint32_t>(start);
  if (filter->srcStream == src && used != header->numBytes) {
    Error("filterPackets: action for packet M=%d at offset %ld read %ld of %lu body bytes\n", header->tag.major,
          static_cast<long>(start) - 8, static_cast<long>(used), static_cast<unsigned long>(header->numBytes));
    return 1;
  }
  return 0;
}
}  // namespace

void copyNoMatchPackets(PacketFilter* filter, int16_t flag) { filter->copyNoMatch = flag; }
int16_t copyNoMatchSetting(const PacketFilter* filter) { return filter->copyNoMatch; }

const PacketAction* findPacketAction(const PacketAction* actions, uint32_t tag) {
  if (actions == nullptr) return nullptr;
  for (const PacketAction* a = actions; a->action != nullptr; ++a)
    if ((tag & a->mask) == a->value) return a;
  return nullptr;
}

PacketFilter* newPacketFilter(const char* inName, const char* outName, const char* matchString) {
  PacketFilter* filter = newObjectOf<PacketFilter>(freePacketFilterObject);
  filter->srcStream = nullptr;
  filter->dstStream = nullptr;
  filter->flags = followIncludes;
  filter->copyNoMatch = 1;
  filter->includeCount = 0;
  linkOpenFilter(filter);
  if (initMatch(&filter->match, matchString) != 0) {
    Error("newPacketFilter: error parsing match string\n");
    freePacketFilter(filter);
    return nullptr;
  }
  if (inName != nullptr && pacInclude(filter, inName) != 0) {
    freePacketFilter(filter);
    return nullptr;
  }
  if (outName != nullptr) {
    int fd = creatFD(outName, dosf::BINARY | kNewFileMode);
    if (fd < 0) {
      freePacketFilter(filter);
      return nullptr;
    }
    filter->dstStream = fOpenStream(fd, kPacketBufferBytes, STREAM_WRITE);
    if (filter->dstStream == nullptr) {
      if (fd != 1) ::close(fd);
      freePacketFilter(filter);
      return nullptr;
    }
  }
  return filter;
}

int pacInclude(PacketFilter* filter, const char* name) {
  if (includeDepth(filter) >= kMaxIncludeDepth) {
    Error("pacInclude: includes nested deeper than %d at '%s'\n", kMaxIncludeDepth, name);
    return 1;
  }
  bool included = filter->srcStream != nullptr;
  if (included && filter->includeCount >= kMaxIncludeCount) {
    Error("pacInclude: more than %ld includes at '%s'\n", static_cast<long>(kMaxIncludeCount), name);
    return 1;
  }
  int fd = openFD("PACPATH", name, dosf::RDONLY | dosf::BINARY);
  if (fd < 0) return 1;
  // A device or pipe named in a file may never end (/dev/zero) or block; only
  // the input itself may be one (standard input).
  if (included && !isRegularFile(fd)) {
    Error("pacInclude: '%s' is not a regular file\n", name);
    closeSource(fd);
    return 1;
  }
  if (!included && isEndlessDevice(fd)) {
    Error("pacInclude: %s is a device, not a packet file\n", inputName(fd, name).c_str());
    closeSource(fd);
    return 1;
  }
  // A directory reads as a damaged file: its first header cannot be read.
  const bool directory = !included && isDirectory(fd);
  if (directory) Error("pacInclude: %s is a directory\n", inputName(fd, name).c_str());
  if (included) ++filter->includeCount;
  if (isOpenSource(filter, fd)) {
    Error("pacInclude: '%s' includes itself\n", name);
    closeSource(fd);
    return 1;
  }
  Stream* stream = fOpenStream(fd, kPacketBufferBytes, STREAM_READ);
  if (stream == nullptr) {
    closeSource(fd);
    return 1;
  }
  if (directory) stream->flags |= STREAM_ERROR | STREAM_EOS;
  stream->next = filter->srcStream;
  takeRef(stream);
  filter->srcStream = stream;
  return 0;
}

int popSrcStream(PacketFilter* filter) {
  Stream* top = filter->srcStream;
  if (top != nullptr) {
    if ((top->flags & STREAM_FILE) && top->fd != 0) ::close(top->fd);
    filter->srcStream = top->next;
    top->next = nullptr;
    releaseRef(top);
  }
  return filter->srcStream == nullptr ? 1 : 0;
}

int filterPackets(PacketFilter* filter, const PacketAction* actions, PacketContext* ctx) {
  while (filter->srcStream != nullptr) {
    Stream* src = filter->srcStream;
    int32_t at = src->totBytes;
    PacketHeader header;
    if (getPacketHeader(src, &header) != 0) {
      // A clean end before a header ends this file; a damaged one ends the run.
      if (src->flags & STREAM_ERROR) {
        Error("filterPackets: unreadable packet header at offset %ld\n", static_cast<long>(at) + (at & 1));
        return 1;
      }
      popSrcStream(filter);
      continue;
    }
    if (!isPacketFile(src, &header)) return 1;
    if (header.tag.major == PAC_INCLUDE && (filter->flags & followIncludes)) {
      if (followInclude(filter, &header) != 0) return 1;
      continue;
    }
    uint32_t tag = tagValue(header.tag);
    const PacketAction* entry = matchTag(filter->match, tag) ? findPacketAction(actions, tag) : nullptr;
    int result = entry != nullptr ? runAction(filter, entry, &header, ctx) : passPacket(filter, &header);
    if (result != 0) return 1;
  }
  return 0;
}

void freePacketFilter(PacketFilter* filter) {
  if (filter == nullptr) return;
  unlinkOpenFilter(filter);
  while (popSrcStream(filter) == 0) {
  }
  if (Stream* dst = filter->dstStream; dst != nullptr) {
    int fd = dst->fd;
    alignDstStream(dst);
    closeStream(dst);
    if (fd != 1) ::close(fd);
    filter->dstStream = nullptr;
  }
  freeObject(filter);
}

void freeOpenPacketFilters() {
  while (PacketFilter* filter = newestOpenFilter()) freePacketFilter(filter);
}
