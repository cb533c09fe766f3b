#include "tools/modelimport/scene_build.h"

#include "tools/modelimport/clip.h"

void buildScene(const Model& model, const View& view, const Projection& proj, Scene* scene) {
  const ClipVolume volume = clipVolumeOf(view);
  ClipVert tri[3];
  ClipVert out[kMaxClipVerts];
  for (const ModelTri& t : model.tris) {
    for (int k = 0; k < 3; ++k) {
      const Vec3 p = toEye(view, t.p[k]);
      const Vec3 n = normalToEye(view, t.n[k]);
      tri[k] = {{p.x, p.y, p.z, n.x, n.y, n.z}};
    }
    const int count = clipPolygon(volume, tri, 3, out);
    if (count == 0) {
      ++scene->culled;
      continue;
    }
    scene->polys.push_back({t.material, static_cast<int>(scene->values.size() / kSceneVars), count});
    for (int k = 0; k < count; ++k) {
      const DevicePoint d = projectPoint(proj, out[k]);
      // Clipping interpolates normals linearly; bring them back to unit length.
      const Vec3 n = normalise({out[k].v[3], out[k].v[4], out[k].v[5]});
      float row[kSceneVars];
      row[slot::x] = d.x;
      row[slot::y] = d.y;
      row[slot::nx] = n.x;
      row[slot::ny] = n.y;
      row[slot::depth] = d.depth;
      row[slot::nz] = n.z;
      scene->values.insert(scene->values.end(), row, row + kSceneVars);
    }
  }
}
