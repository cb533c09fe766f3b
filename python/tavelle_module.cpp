// _tavelle: the renderer's calls for the tavelle package (tavelle/__init__.py
// holds the classes and the documented functions).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/filter_kinds.h"
#include "render/mesh_model.h"
#include "render/render_args.h"
#include "render/render_call.h"
#include "runtime/error.h"

namespace py = pybind11;

namespace {

using FloatArray = py::array_t<float, py::array::c_style | py::array::forcecast>;
using IndexArray = py::array_t<uint32_t, py::array::c_style | py::array::forcecast>;
using ByteArray = py::array_t<uint8_t, py::array::c_style | py::array::forcecast>;

// Copies all elements of all dimensions into one flat vector. The array types used here are
// converted to contiguous row-major order, so data() can be read straight through. The copy no
// longer depends on a Python object and can be used without the interpreter lock.
template <class T, class A>
std::vector<T> copyOf(const A& a) {
  return std::vector<T>(a.data(), a.data() + a.size());
}

// (code, messages, picture, or (picture, depth) when asked, or None): the
// package raises tavelle.Error.
py::tuple result(const RenderStatus& status, RenderedPicture* picture) {
  // On failure the picture is not looked at, so it may be empty or half filled.
  if (status.code != 0) return py::make_tuple(status.code, status.messages, py::none());
  // The pixels move to a heap vector that the capsule owns. The array only views them, and holding
  // the capsule as its base keeps them alive until the last reference to the array goes, without a
  // copy of the picture.
  auto* pixels = new std::vector<uint8_t>(std::move(picture->rgba));
  py::capsule owner(pixels, [](void* p) { delete static_cast<std::vector<uint8_t>*>(p); });
  py::array_t<uint8_t> array({py::ssize_t(picture->height), py::ssize_t(picture->width), py::ssize_t(4)},
                             pixels->data(), owner);
  if (!picture->wantDepth) return py::make_tuple(0, status.messages, array);
  auto* depths = new std::vector<float>(std::move(picture->depth));
  py::capsule depthOwner(depths, [](void* p) { delete static_cast<std::vector<float>*>(p); });
  py::array_t<float> depth({py::ssize_t(picture->height), py::ssize_t(picture->width)}, depths->data(), depthOwner);
  return py::make_tuple(0, status.messages, py::make_tuple(array, depth));
}

// The mesh as a model, its failures as a status (what the importer says kept).
RenderStatus meshStatus(const MeshArrays& mesh, Model* model) {
  // Whatever nonzero code meshModel gives, the lambda returns kBadModelExit, and a text is printed
  // only if there is one.
  return caughtCall([&] {
    std::string message;
    if (meshModel(mesh, model, &message) == 0) return 0;
    if (!message.empty()) Error("tavelle: %s\n", message.c_str());
    return kBadModelExit;
  });
}

py::tuple renderFile(const std::vector<std::string>& options, const std::string& path, bool depth) {
  RenderedPicture picture;
  picture.wantDepth = depth;
  RenderStatus status;
  {
    // Other Python threads run during the render. Nothing in this block may touch a Python object;
    // the lock is back at the closing brace, before result builds the tuple.
    py::gil_scoped_release unlocked;
    status = renderFileCall(options, path, &picture);
  }
  return result(status, &picture);
}

// Needs the interpreter lock, as the casts may create converted arrays. An optional argument that
// is None leaves its vector empty.
MeshArrays meshArrays(const FloatArray& vertices, const IndexArray& indices, const IndexArray& counts,
                      const py::object& normals, const py::object& colours, const py::object& uvs,
                      const py::object& texture, const ByteArray& colour, float crease) {
  MeshArrays mesh;
  mesh.vertices = copyOf<float>(vertices);
  mesh.indices = copyOf<uint32_t>(indices);
  mesh.counts = copyOf<uint32_t>(counts);
  if (!normals.is_none()) mesh.normals = copyOf<float>(normals.cast<FloatArray>());
  if (!colours.is_none()) mesh.colours = copyOf<uint8_t>(colours.cast<ByteArray>());
  if (!uvs.is_none()) mesh.uvs = copyOf<float>(uvs.cast<FloatArray>());
  if (!texture.is_none()) {
    const ByteArray t = texture.cast<ByteArray>();
    // Axis 0 is the rows, so a texture of shape (2, 3, 4) has height 2 and width 3.
    mesh.textureHeight = static_cast<int32_t>(t.shape(0));
    mesh.textureWidth = static_cast<int32_t>(t.shape(1));
    mesh.texture = copyOf<uint8_t>(t);
  }
  // Reads four bytes whatever the array's size, so colour must hold at least four.
  for (int c = 0; c < 4; ++c) mesh.colour[c] = colour.data()[c];
  mesh.creaseAngle = crease;
  return mesh;
}

// The mesh's arrays are checked for shape by the package.
py::tuple renderMesh(const std::vector<std::string>& options, const FloatArray& vertices, const IndexArray& indices,
                     const IndexArray& counts, const py::object& normals, const py::object& colours,
                     const py::object& uvs, const py::object& texture, const ByteArray& colour, float crease,
                     bool depth) {
  // The arrays are copied while the lock is still held; from there on the work uses only the
  // copies.
  MeshArrays mesh = meshArrays(vertices, indices, counts, normals, colours, uvs, texture, colour, crease);
  RenderedPicture picture;
  picture.wantDepth = depth;
  RenderStatus status;
  {
    py::gil_scoped_release unlocked;
    // Declared after the lock's release, so the model is also destroyed before the lock is taken
    // again.
    Model model;
    status = meshStatus(mesh, &model);
    if (status.code == 0) {
      // Frees the copied arrays before the render, to keep them from adding to its peak memory.
      // The model must therefore hold nothing that points into them.
      mesh = MeshArrays{};
      status = renderModelCall(options, "mesh", &model, &picture);
    }
  }
  return result(status, &picture);
}

// On success the third item is (eye, target, up, fovY), the first three as x, y, z tuples; on
// failure it is None.
py::tuple cameraResult(const RenderStatus& status, const CameraSpec& c) {
  if (status.code != 0) return py::make_tuple(status.code, status.messages, py::none());
  return py::make_tuple(0, status.messages,
                        py::make_tuple(py::make_tuple(c.eye.x, c.eye.y, c.eye.z),
                                       py::make_tuple(c.target.x, c.target.y, c.target.z),
                                       py::make_tuple(c.up.x, c.up.y, c.up.z), c.fovY));
}

py::tuple fileCamera(const std::vector<std::string>& options, const std::string& path) {
  CameraSpec camera;
  RenderStatus status;
  {
    py::gil_scoped_release unlocked;
    // No model is passed here, whereas meshCamera passes the one it built, with "mesh" in place of
    // a path.
    status = cameraCall(options, path, nullptr, &camera);
  }
  return cameraResult(status, camera);
}

py::tuple meshCamera(const std::vector<std::string>& options, const FloatArray& vertices, const IndexArray& indices,
                     const IndexArray& counts, const ByteArray& colour, float crease) {
  // The four None arguments leave normals, colours, uvs and texture empty.
  MeshArrays mesh = meshArrays(vertices, indices, counts, py::none(), py::none(), py::none(), py::none(), colour, crease);
  CameraSpec camera;
  RenderStatus status;
  {
    py::gil_scoped_release unlocked;
    Model model;
    status = meshStatus(mesh, &model);
    if (status.code == 0) status = cameraCall(options, "mesh", &model, &camera);
  }
  return cameraResult(status, camera);
}

py::tuple savePng(const std::string& path, const ByteArray& rgba) {
  std::string message;
  int rc;
  {
    py::gil_scoped_release unlocked;
    // The pixels are read in place, not copied: the caller's reference keeps the array alive, but
    // its contents must not change until the write is done. Width comes from axis 1 and height
    // from axis 0.
    rc = writePng(path, static_cast<int32_t>(rgba.shape(1)), static_cast<int32_t>(rgba.shape(0)), rgba.data(),
                  &message);
  }
  // Any failure becomes kWriteFailedExit, and a message gets the prefix and line end that
  // meshStatus gives its own.
  return py::make_tuple(rc == 0 ? 0 : kWriteFailedExit, message.empty() ? "" : "tavelle: " + message + "\n");
}

// tavelle-render's defaults, from its option model.
py::dict defaults() {
  // Values are read from default-constructed option and mesh structs, so a default changed there
  // reaches the package without an edit here.
  const RenderArgs args;
  py::dict d;
  d["size"] = py::make_tuple(args.camera.width, args.camera.height);
  d["filter"] = std::string(filterKindOf(args.filterType)->name);
  d["fov"] = args.camera.fovY;
  d["up"] = py::make_tuple(args.camera.up.x, args.camera.up.y, args.camera.up.z);
  d["crease"] = args.load.creaseAngle;
  d["threads"] = args.threads;
  d["max_lights"] = kMaxRenderLights;
  const MeshArrays mesh;
  d["color"] = py::make_tuple(mesh.colour[0], mesh.colour[1], mesh.colour[2], mesh.colour[3]);
  return d;
}

}  // namespace

PYBIND11_MODULE(_tavelle, m) {
  m.doc() = "The renderer's calls behind the tavelle package.";
  // Runs once at import, before a caller can reach any of the functions bound below.
  initRenderCalls();
  // The bindings name no arguments, so the package has to pass them all by position, in the order
  // of the C++ parameters.
  m.def("render_file", &renderFile);
  m.def("render_mesh", &renderMesh);
  m.def("file_camera", &fileCamera);
  m.def("mesh_camera", &meshCamera);
  m.def("save_png", &savePng);
  m.def("defaults", &defaults);
}
