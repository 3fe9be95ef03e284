# The peer side of bench/compare-peers, run inside Blender 3.4:
#   blender -b --factory-startup -t 1 --python blender_peer.py -- MODE COUNT [OUT.obj]
# MODE is one of
#   lines     geometry nodes: COUNT points distributed on the floor, an 8-segment line
#             instanced on each and realized; prints the best evaluation time of three
#   tubes     the same lines turned into 6-sided tubes by curve to mesh
#   job-lines the lines (as mesh edges) written to OUT.obj by the OBJ exporter
#   job-tubes the tubes written to OUT.obj
#   dynamics  COUNT hairs of 8 segments on the floor with hair dynamics, 20 frames stepped
# Results are printed as "RESULT name=value" lines.
import sys
import time

import bpy

GRID = 100
SEGMENTS = 8
LENGTH = 0.05
RADIUS = 0.001

argv = sys.argv[sys.argv.index("--") + 1:]
mode, count = argv[0], int(argv[1])
out = argv[2] if len(argv) > 2 else None
# An empty scene: the startup file's cube, camera and light would be written too.
bpy.ops.wm.read_factory_settings(use_empty=True)


def floor_object():
    # The rolling floor of bench/growth_bench.cpp (there y is up; here z).
    verts = [(i * 0.01, j * 0.01, 0.002 * ((i * 7 + j * 3) % 5))
             for i in range(GRID + 1) for j in range(GRID + 1)]

    def at(a, b):
        return a * (GRID + 1) + b

    faces = [(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1))
             for i in range(GRID) for j in range(GRID)]
    mesh = bpy.data.meshes.new("floor")
    mesh.from_pydata(verts, [], faces)
    mesh.update()
    obj = bpy.data.objects.new("floor", mesh)
    bpy.context.scene.collection.objects.link(obj)
    return obj


def growth_tree(tubes, as_mesh):
    tree = bpy.data.node_groups.new("grow", "GeometryNodeTree")
    tree.inputs.new("NodeSocketGeometry", "Geometry")
    tree.outputs.new("NodeSocketGeometry", "Geometry")
    nodes, links = tree.nodes, tree.links
    group_in = nodes.new("NodeGroupInput")
    group_out = nodes.new("NodeGroupOutput")
    distribute = nodes.new("GeometryNodeDistributePointsOnFaces")
    distribute.name = "distribute"
    distribute.distribute_method = "RANDOM"
    # The floor's area is about 1, so the density is the count.
    distribute.inputs["Density"].default_value = count
    line = nodes.new("GeometryNodeCurvePrimitiveLine")
    line.inputs["End"].default_value = (0.0, 0.0, LENGTH)
    resample = nodes.new("GeometryNodeResampleCurve")
    resample.inputs["Count"].default_value = SEGMENTS + 1
    instance = nodes.new("GeometryNodeInstanceOnPoints")
    realize = nodes.new("GeometryNodeRealizeInstances")
    links.new(group_in.outputs["Geometry"], distribute.inputs["Mesh"])
    links.new(line.outputs["Curve"], resample.inputs["Curve"])
    links.new(distribute.outputs["Points"], instance.inputs["Points"])
    links.new(resample.outputs["Curve"], instance.inputs["Instance"])
    links.new(instance.outputs["Instances"], realize.inputs["Geometry"])
    result = realize.outputs["Geometry"]
    if tubes or as_mesh:
        to_mesh = nodes.new("GeometryNodeCurveToMesh")
        links.new(result, to_mesh.inputs["Curve"])
        if tubes:
            circle = nodes.new("GeometryNodeCurvePrimitiveCircle")
            circle.inputs["Resolution"].default_value = 6
            circle.inputs["Radius"].default_value = RADIUS
            links.new(circle.outputs["Curve"], to_mesh.inputs["Profile Curve"])
        result = to_mesh.outputs["Mesh"]
    links.new(result, group_out.inputs["Geometry"])
    return tree


def grow(tubes, as_mesh=False):
    obj = floor_object()
    modifier = obj.modifiers.new("grow", "NODES")
    modifier.node_group = growth_tree(tubes, as_mesh)
    return obj, modifier


if mode in ("lines", "tubes"):
    obj, modifier = grow(mode == "tubes")
    depsgraph = bpy.context.evaluated_depsgraph_get()
    best = float("inf")
    for seed in range(1, 4):
        modifier.node_group.nodes["distribute"].inputs["Seed"].default_value = seed
        obj.update_tag()
        start = time.perf_counter()
        depsgraph.update()
        best = min(best, time.perf_counter() - start)
    print("RESULT seconds=%.6f" % best)
    print("RESULT per_second=%.1f" % (count / best))
elif mode in ("job-lines", "job-tubes"):
    grow(mode == "job-tubes", as_mesh=True)
    bpy.ops.wm.obj_export(filepath=out, apply_modifiers=True, export_materials=False,
                          export_uv=False, export_normals=False)
    print("RESULT written=1")
elif mode == "dynamics":
    obj = floor_object()
    obj.modifiers.new("hair", "PARTICLE_SYSTEM")
    system = obj.particle_systems[0]
    settings = system.settings
    settings.type = "HAIR"
    settings.count = count
    settings.hair_length = LENGTH * 4
    settings.hair_step = SEGMENTS
    system.use_hair_dynamics = True
    scene = bpy.context.scene
    scene.frame_start = 1
    scene.frame_end = 30
    scene.frame_set(1)
    frames = 20
    start = time.perf_counter()
    for frame in range(2, 2 + frames):
        scene.frame_set(frame)
    seconds = time.perf_counter() - start
    updates = count * (SEGMENTS + 1) * frames
    print("RESULT seconds=%.6f" % seconds)
    print("RESULT per_second=%.1f" % (updates / seconds))
else:
    sys.exit("unknown mode " + mode)
