# Blender (Cycles on the CPU) renders one model from a given camera:
#   blender -b --factory-startup -noaudio --python cycles_render.py -- \
#       MODEL OUT.png W H SAMPLES EX EY EZ TX TY TZ UX UY UZ FOV
# A sun from above the eye's right shoulder and a grey sky, as
# tavelle-render's key light and ambient share; Filmic off, so that the
# colours are the materials' own.
import math
import sys

import numpy

# Debian's Blender imports glTF through a numpy that no longer has bool.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

import bpy
from mathutils import Matrix, Vector

args = sys.argv[sys.argv.index("--") + 1:]
model, out = args[0], args[1]
width, height, samples = int(args[2]), int(args[3]), int(args[4])


def blender_axes(values):
    # The importers turn the files' y-up space into Blender's z-up one:
    # (x, y, z) becomes (x, -z, y).
    x, y, z = (float(v) for v in values)
    return Vector((x, -z, y))


eye = blender_axes(args[5:8])
target = blender_axes(args[8:11])
up = blender_axes(args[11:14])
fov = float(args[14])

bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
lower = model.lower()
if lower.endswith((".gltf", ".glb")):
    bpy.ops.import_scene.gltf(filepath=model)
elif lower.endswith(".obj"):
    bpy.ops.import_scene.obj(filepath=model)
else:
    sys.exit("cycles_render.py: no importer for " + model)

# The camera: looking from eye at target, up as given, the vertical field
# of view fov degrees.
cam_data = bpy.data.cameras.new("view")
cam_data.sensor_fit = "VERTICAL"
cam_data.angle_y = math.radians(fov)
# Near and far planes about the model: its farthest corner from the eye.
far = 0.0
for obj in scene.objects:
    if obj.type == "MESH":
        for corner in obj.bound_box:
            far = max(far, (obj.matrix_world @ Vector(corner) - eye).length)
cam_data.clip_end = max(far * 2, 1e-3)
cam_data.clip_start = cam_data.clip_end * 1e-5
cam = bpy.data.objects.new("view", cam_data)
scene.collection.objects.link(cam)
forward = (target - eye).normalized()
right = forward.cross(up).normalized()
true_up = right.cross(forward)
rot = Matrix((right, true_up, -forward)).transposed()
cam.matrix_world = Matrix.Translation(eye) @ rot.to_4x4()
scene.camera = cam

# The key light as tavelle-render's default: from (1, 1, -2.5) in view
# space (x right, y up, z into the screen), pointing the other way.
sun_data = bpy.data.lights.new("key", type="SUN")
sun_data.energy = 1.2
sun = bpy.data.objects.new("key", sun_data)
scene.collection.objects.link(sun)
towards = (right * 1.0 + true_up * 1.0 - forward * 2.5).normalized()
sun.rotation_euler = towards.to_track_quat("Z", "Y").to_euler()

world = bpy.data.worlds.new("sky")
world.use_nodes = True
world.node_tree.nodes["Background"].inputs[0].default_value = (0.2, 0.2, 0.2, 1.0)
world.node_tree.nodes["Background"].inputs[1].default_value = 1.0
scene.world = world

scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = samples
scene.cycles.use_denoising = False
scene.render.resolution_x = width
scene.render.resolution_y = height
scene.render.resolution_percentage = 100
scene.render.film_transparent = True
scene.view_settings.view_transform = "Standard"
scene.render.image_settings.file_format = "PNG"
scene.render.image_settings.color_mode = "RGBA"
scene.render.image_settings.color_depth = "8"
scene.render.filepath = out
bpy.ops.render.render(write_still=True)
