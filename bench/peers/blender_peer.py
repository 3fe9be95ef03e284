# The peer side of bench/compare-peers, run inside Blender 3.4:
#   blender -b --factory-startup -t 1 --python blender_peer.py -- MODE COUNT [OUT.obj]
# MODE is one of
#   lines     geometry nodes: about COUNT points distributed on the floor, an 8-segment line
#             instanced on each and realized; prints the best rate of three evaluations
#   tubes     the same lines turned into 6-sided tubes by curve to mesh
#   job-lines the lines (as mesh edges) written to OUT.obj by the OBJ exporter
#   job-tubes the tubes written to OUT.obj
#   dynamics  COUNT hairs of 8 segments on the floor with hair dynamics, 20 frames stepped
# Results are printed as "RESULT name=value" lines.
#
# Random distribution makes about density x area points, not an exact number, so the density
# is COUNT over the floor's area as Blender measures it (its triangles: the floor rolls, so
# that is about 1.2, not 1), and every rate is of what was made: the fibers of each
# evaluation are counted in its result (points of the curves turned into a mesh, or of the
# tubes' mesh) and printed as RESULT fibers; the job modes print the fibers of the exported
# mesh, and compare-peers counts them again in the written file.
import sys
import time

import bpy

GRID = 100
SEGMENTS = 8
LENGTH = 0.05
RADIUS = 0.001
SIDES = 6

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


def triangle_area(mesh):
    """The area Distribute Points on Faces spreads its points over: the mesh's triangles."""
    mesh.calc_loop_triangles()
    return sum(triangle.area for triangle in mesh.loop_triangles)


def growth_tree(tubes, as_mesh, area):
    tree = bpy.data.node_groups.new("grow", "GeometryNodeTree")
    tree.inputs.new("NodeSocketGeometry", "Geometry")
    tree.outputs.new("NodeSocketGeometry", "Geometry")
    nodes, links = tree.nodes, tree.links
    group_in = nodes.new("NodeGroupInput")
    group_out = nodes.new("NodeGroupOutput")
    distribute = nodes.new("GeometryNodeDistributePointsOnFaces")
    distribute.name = "distribute"
    distribute.distribute_method = "RANDOM"
    distribute.inputs["Density"].default_value = count / area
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
            circle.inputs["Resolution"].default_value = SIDES
            circle.inputs["Radius"].default_value = RADIUS
            links.new(circle.outputs["Curve"], to_mesh.inputs["Profile Curve"])
        result = to_mesh.outputs["Mesh"]
    else:
        # Not linked while timing: the lines are counted as the points of this mesh.
        count_mesh = nodes.new("GeometryNodeCurveToMesh")
        count_mesh.name = "count"
        links.new(result, count_mesh.inputs["Curve"])
    links.new(result, group_out.inputs["Geometry"])
    return tree


def grow(tubes, as_mesh=False):
    obj = floor_object()
    modifier = obj.modifiers.new("grow", "NODES")
    modifier.node_group = growth_tree(tubes, as_mesh, triangle_area(obj.data))
    return obj, modifier


def fibers_of_mesh(obj, depsgraph, points_per_fiber):
    """The fibers in the object's evaluated mesh, from its point count."""
    points = len(obj.evaluated_get(depsgraph).data.vertices)
    if points % points_per_fiber:
        sys.exit("%d points are no whole number of fibers of %d" % (points, points_per_fiber))
    return points // points_per_fiber


def fibers_made(obj, depsgraph, tubes):
    """The fibers the last evaluation made: the tubes' mesh points, or for lines the points of
    the same curves turned into a mesh (an evaluation of its own, not timed)."""
    if tubes:
        return fibers_of_mesh(obj, depsgraph, (SEGMENTS + 1) * SIDES)
    tree = obj.modifiers["grow"].node_group
    group_out = next(node for node in tree.nodes if node.bl_idname == "NodeGroupOutput")
    timed = group_out.inputs["Geometry"].links[0].from_socket
    tree.links.new(tree.nodes["count"].outputs["Mesh"], group_out.inputs["Geometry"])
    depsgraph.update()
    fibers = fibers_of_mesh(obj, depsgraph, SEGMENTS + 1)
    tree.links.new(timed, group_out.inputs["Geometry"])
    depsgraph.update()
    return fibers


if mode in ("lines", "tubes"):
    obj, modifier = grow(mode == "tubes")
    tubes = mode == "tubes"
    depsgraph = bpy.context.evaluated_depsgraph_get()
    best = None
    for seed in range(1, 4):
        modifier.node_group.nodes["distribute"].inputs["Seed"].default_value = seed
        obj.update_tag()
        start = time.perf_counter()
        depsgraph.update()
        seconds = time.perf_counter() - start
        fibers = fibers_made(obj, depsgraph, tubes)
        if best is None or fibers / seconds > best[1] / best[0]:
            best = (seconds, fibers)
    print("RESULT seconds=%.6f" % best[0])
    print("RESULT fibers=%d" % best[1])
    print("RESULT per_second=%.1f" % (best[1] / best[0]))
elif mode in ("job-lines", "job-tubes"):
    tubes = mode == "job-tubes"
    obj, _ = grow(tubes, as_mesh=True)
    bpy.ops.wm.obj_export(filepath=out, apply_modifiers=True, export_materials=False,
                          export_uv=False, export_normals=False)
    # Counted after the export, so that the count adds nothing to the timed process before
    # the file is written.
    depsgraph = bpy.context.evaluated_depsgraph_get()
    per_fiber = (SEGMENTS + 1) * (SIDES if tubes else 1)
    print("RESULT fibers=%d" % fibers_of_mesh(obj, depsgraph, per_fiber))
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
    # The hairs and their points as the evaluated particle system holds them.
    evaluated = obj.evaluated_get(bpy.context.evaluated_depsgraph_get()).particle_systems[0]
    hairs = len(evaluated.particles)
    points = sum(len(particle.hair_keys) for particle in evaluated.particles)
    updates = points * frames
    print("RESULT fibers=%d" % hairs)
    print("RESULT points=%d" % points)
    print("RESULT seconds=%.6f" % seconds)
    print("RESULT per_second=%.1f" % (updates / seconds))
else:
    sys.exit("unknown mode " + mode)
