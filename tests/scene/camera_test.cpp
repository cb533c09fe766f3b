/*
 * Tests the default camera, the 164-byte packet body in both directions, and change records that
 * override groups of fields. A change record is itself a camera whose flags select the groups to
 * copy. The reader keeps one current camera in a packet context: initGetCAM installs the default
 * one, and later packets replace it.
 */
#include "scene/camera.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/memory.h"
#include "scene/camera_packets.h"
#include "scene/packet_context.h"
#include "tests/scene/record_test_support.h"

namespace {

class CameraTest : public testing::Test {
 protected:
  void SetUp() override { before_ = byteCnt(); }
  // Runs after the test body's locals are destroyed, so cameras held by a Ref or a packet context
  // must be gone by now. That is why several tests never call freeGetCAM.
  void TearDown() override { EXPECT_EQ(byteCnt(), before_) << "every camera is freed"; }
  uint32_t before_ = 0;
};

std::string vec(float x, float y, float z) { return f32(x) + f32(y) + f32(z); }

std::string restBytes() {
  std::string r;
  // The values 1 to 100 are nonzero and distinct, so a shifted or skipped byte shows.
  for (int i = 0; i < 100; ++i) r += static_cast<char>(i + 1);
  return r;
}

// A camera body; the object header bytes hold filler that the reader ignores.
std::string cameraBody(int type, int flags, char filler = '\0', const std::string& rest = restBytes()) {
  // 8 + 2 + 2 + 3 * 12 + 4 + 3 * 4 + 100 = 164 bytes.
  return std::string(8, filler) + le16(type) + le16(flags) + vec(1, 2, 3) + vec(4, 5, 6) + vec(7, 8, 9) + f32(-0.5f) +
         f32(10) + f32(11) + f32(12) + rest;
}

void expectVec(const float v[3], float x, float y, float z) {
  EXPECT_EQ(v[0], x);
  EXPECT_EQ(v[1], y);
  EXPECT_EQ(v[2], z);
}

TEST_F(CameraTest, DefaultCameraLooksDownZInPerspective) {
  Ref<Camera> c(getDefaultCamera());
  EXPECT_EQ(c->camType, CAM_PERSPECTIVE);
  EXPECT_EQ(c->camFlags, 1);
  expectVec(c->eye, 0, 0, -16384);
  expectVec(c->view, 0, 0, 1);
  expectVec(c->up, 0, 1, 0);
  EXPECT_EQ(c->persp, 2.0f);
  EXPECT_EQ(c->camParam1, 16384.0f);
  EXPECT_EQ(c->camParam2, 384.0f);
  EXPECT_EQ(c->camParam3, 48384.0f);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->camRest), 100), zeros(100));
}

TEST_F(CameraTest, ReadsEveryFieldAtItsOffset) {
  ReadStream src(cameraBody(1, 0xabcd, '\x77'));
  Camera* c = getCamera(src.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(src.consumed(), 164u);
  // The camera comes back with no holder, so the test frees it directly.
  EXPECT_EQ(c->refCount, 0);
  EXPECT_EQ(c->camType, 1);
  EXPECT_EQ(c->camFlags, 0xabcd);
  expectVec(c->eye, 1, 2, 3);
  expectVec(c->view, 4, 5, 6);
  expectVec(c->up, 7, 8, 9);
  EXPECT_EQ(c->persp, -0.5f);
  EXPECT_EQ(c->camParam1, 10.0f);
  EXPECT_EQ(c->camParam2, 11.0f);
  EXPECT_EQ(c->camParam3, 12.0f);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->camRest), 100), restBytes());
  EXPECT_EQ(written([&](Stream* s) { return putCameraPac(s, c, 4, -9); }),
            packetBytes(6, 4, -9, cameraBody(1, 0xabcd))) << "object header written as zeros";
  freeCamera(c);
}

TEST_F(CameraTest, PacketRoundTripKeepsEveryField) {
  PacketContext ctx;
  Ref<Camera> c(getDefaultCamera());
  // The default camera's rest bytes are zeros; marking the first and last shows that the whole
  // range is carried.
  c->camRest[0] = 5;
  c->camRest[99] = 6;
  c->camParam2 = -1.25f;
  const std::string bytes = written([&](Stream* s) { return putCameraPac(s, c.get(), 0, 0); });
  initGetCAM(&ctx, nullptr, nullptr);
  ASSERT_EQ(runPacket(getCAMPac, bytes, &ctx), 0);
  Camera* back = getCurrCAM(&ctx);
  EXPECT_NE(back, c.get());
  EXPECT_EQ(back->camType, c->camType);
  EXPECT_EQ(back->camFlags, c->camFlags);
  expectVec(back->eye, c->eye[0], c->eye[1], c->eye[2]);
  expectVec(back->view, c->view[0], c->view[1], c->view[2]);
  expectVec(back->up, c->up[0], c->up[1], c->up[2]);
  EXPECT_EQ(back->persp, c->persp);
  EXPECT_EQ(back->camParam1, c->camParam1);
  EXPECT_EQ(back->camParam2, -1.25f);
  EXPECT_EQ(back->camParam3, c->camParam3);
  EXPECT_EQ(std::memcmp(back->camRest, c->camRest, 100), 0);
}

TEST_F(CameraTest, DamagedPacketsFail) {
  PacketContext ctx;
  initGetCAM(&ctx, nullptr, nullptr);
  // The default camera that initGetCAM made current.
  Camera* before = getCurrCAM(&ctx);
  {
    CapturedMessages log;
    EXPECT_EQ(runPacket(getCAMPac, packetBytes(6, 0, 0, cameraBody(1, 0).substr(0, 100)), &ctx), 1);
    EXPECT_EQ(log.text(), "getCamera: packet body of 100 bytes, a camera has 164\n");
  }
  {
    CapturedMessages log;
    EXPECT_EQ(runPacket(getCAMPac, packetBytes(6, 0, 0, cameraBody(1, 0) + "xx"), &ctx), 1);
    EXPECT_EQ(log.text(), "getCamera: packet body of 166 bytes, a camera has 164\n");
  }
  EXPECT_EQ(getCurrCAM(&ctx), before) << "a failed packet leaves the current camera";
  CapturedMessages log;
  // Called without a packet around it, getCamera has no stated length to check, so the missing
  // last byte is found only when the stream runs out.
  ReadStream src(cameraBody(1, 0).substr(0, 163));
  EXPECT_EQ(getCamera(src.get()), nullptr);
  EXPECT_NE(log.text(), "") << "the stream reports the short read";
}

struct ChangeCase {
  uint16_t groups;
  uint16_t flagsBefore;
  uint16_t flagsAfter;
  const char* why;
};

TEST_F(CameraTest, ChangeCopiesTheGroupsAndClearsTheirFlags) {
  // The view group works in two steps. From 0xf, clearing 4 and 8 gives 0x3; then bit 0 is taken
  // from the change record, where it is 0, giving 0x2.
  const ChangeCase cases[] = {
      {0, 0xf, 0xf, "no group"},
      {CAM_EYE, 0xf, 0x3, "eye clears 4 and 8"},
      {CAM_VIEW, 0xf, 0x2, "view clears 4 and 8, bit 0 from the change record"},
      {CAM_VIEW | 1, 0x0, 0x1, "view sets bit 0 when the change record has it"},
      {CAM_UP, 0xf, 0xb, "up clears 4"},
      {CAM_PERSP, 0xf, 0xd, "persp clears 2"},
      {CAM_PARAM1 | CAM_PARAM2 | CAM_PARAM3, 0xf, 0xf, "params leave the flags"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Ref<Camera> cam(getDefaultCamera());
    cam->camFlags = c.flagsBefore;
    Ref<Camera> change(newCamera());
    // In a change record this field names the groups to copy. Bit 0 is the exception, being a
    // value for the view group.
    change->camFlags = c.groups;
    for (int i = 0; i < 3; ++i) {
      change->eye[i] = 100.0f + float(i);
      change->view[i] = 200.0f + float(i);
      change->up[i] = 300.0f + float(i);
    }
    change->persp = -1.0f;
    change->camParam1 = 1;
    change->camParam2 = 2;
    change->camParam3 = 3;
    changeCamera(cam.get(), change.get());
    EXPECT_EQ(cam->camFlags, c.flagsAfter);
    EXPECT_EQ(cam->eye[2], (c.groups & CAM_EYE) ? 102.0f : -16384.0f);
    EXPECT_EQ(cam->view[0], (c.groups & CAM_VIEW) ? 200.0f : 0.0f);
    EXPECT_EQ(cam->up[1], (c.groups & CAM_UP) ? 301.0f : 1.0f);
    EXPECT_EQ(cam->persp, (c.groups & CAM_PERSP) ? -1.0f : 2.0f);
    // The type follows persp only when that group is copied.
    EXPECT_EQ(cam->camType, (c.groups & CAM_PERSP) ? CAM_PARALLEL : CAM_PERSPECTIVE) << "persp <= 0 is parallel";
    EXPECT_EQ(cam->camParam1, (c.groups & CAM_PARAM1) ? 1.0f : 16384.0f);
    EXPECT_EQ(cam->camParam3, (c.groups & CAM_PARAM3) ? 3.0f : 48384.0f);
  }
}

TEST_F(CameraTest, PositivePerspMakesAPerspectiveCamera) {
  Ref<Camera> cam(newCamera());
  cam->camType = CAM_PARALLEL;
  Ref<Camera> change(newCamera());
  change->camFlags = CAM_PERSP;
  change->persp = 0.25f;
  changeCamera(cam.get(), change.get());
  EXPECT_EQ(cam->camType, CAM_PERSPECTIVE);
  // Zero is the boundary and counts as parallel. The same change record is used again, since
  // applying it does not alter it.
  change->persp = 0.0f;
  changeCamera(cam.get(), change.get());
  EXPECT_EQ(cam->camType, CAM_PARALLEL);
}

struct SeenCameras {
  std::vector<Camera*> cameras;
};
int recordCamera(Camera* camera, Stream*, const PacketHeader*, PacketContext* ctx) {
  // Stores a borrowed pointer without taking a reference. Once a later packet replaces a camera
  // its pointer is stale and may only be compared.
  static_cast<SeenCameras*>(ctx->argument)->cameras.push_back(camera);
  return 0;
}

TEST_F(CameraTest, TheChangeRecordAppliesToEveryCurrentCamera) {
  PacketContext ctx;
  Ref<Camera> change(newCamera());
  change->camFlags = CAM_EYE;
  change->eye[0] = 42.0f;
  initGetCAM(&ctx, recordCamera, change.get());
  EXPECT_EQ(getCurrCAM(&ctx)->eye[0], 42.0f) << "the default camera is changed too";
  // The group is copied whole, so the record's zero replaces the default -16384.
  EXPECT_EQ(getCurrCAM(&ctx)->eye[2], 0.0f);
  // One reference is the test's and the other belongs to the context until freeGetCAM.
  EXPECT_EQ(change->refCount, 2);
  SeenCameras seen;
  ASSERT_EQ(runPacket(getCAMPac, packetBytes(6, 0, 0, cameraBody(2, 0xc)), &ctx, &seen), 0);
  ASSERT_EQ(runPacket(getCAMPac, packetBytes(6, 0, 0, cameraBody(1, 0xc)), &ctx, &seen), 0);
  Camera* cam = getCurrCAM(&ctx);
  ASSERT_EQ(seen.cameras.size(), 2u);
  EXPECT_EQ(seen.cameras[1], cam) << "the second camera replaced the first";
  EXPECT_EQ(cam->refCount, 1);
  EXPECT_EQ(cam->camType, 1);
  expectVec(cam->eye, 42, 0, 0);
  expectVec(cam->view, 4, 5, 6);
  EXPECT_EQ(cam->camFlags, 0) << "eye cleared bits 4 and 8";
  freeGetCAM(&ctx);
  EXPECT_EQ(change->refCount, 1);
}

TEST_F(CameraTest, NoCameraEndsTheProgram) {
  PacketContext ctx;
  // The context was never given to initGetCAM, so it has not even the default camera.
  EXPECT_EXIT(getCurrCAM(&ctx), testing::ExitedWithCode(56), "getCurrCAM: no camera!");
}

TEST_F(CameraTest, PutCamPacWritesWithTheHandledPacketsTag) {
  Ref<Camera> c(getDefaultCamera());
  PacketHeader h{};
  initTag(&h.tag, PAC_CAMERA, 3, 300);
  EXPECT_EQ(putCAMPac(c.get(), nullptr, &h, nullptr), 0) << "nothing to do without an output";
  const std::string bytes = written([&](Stream* s) { return putCAMPac(c.get(), s, &h, nullptr); });
  ASSERT_EQ(bytes.size(), 8u + 164u);
  // The first four bytes are the tag. The length is spliced in because the helper's empty body
  // would give 0.
  EXPECT_EQ(bytes.substr(0, 8), packetBytes(6, 3, 300, "").substr(0, 4) + le32(164));
  // Skips the 8-byte packet header and the 8-byte object header to reach the type.
  EXPECT_EQ(bytes.substr(8 + 8, 2), le16(CAM_PERSPECTIVE));
  // Past the packet header, 12 bytes of object header, type and flags, then eye x and y.
  EXPECT_EQ(bytes.substr(8 + 12 + 8, 4), f32(-16384.0f)) << "eye z";
}

}  // namespace
