"""runner_test.py CLI: the QGIS plugin's runner (no QGIS needed) against the
built curvista-cli: progress from its "P" lines up to 1, file names that a
shell or an option parser would misread taken as they are, a cancel that
ends the program by SIGTERM with the previous output whole and nothing left
beside it, and a failure's message kept. What a run means for the user
follows its exit code: a cancel the program no longer heeded is a finished
run, and a signal is told with the output that stands, as curvista-cli
says it."""

import math
import os
import shutil
import signal
import sys
import tempfile
import unittest

from osgeo import ogr, osr

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
sys.path.insert(0, os.path.join(SOURCE, "qgis", "curvista"))
import runner  # noqa: E402

CLI = None


def write_polygons(path, count, vertices):
    """A polygon layer of `count` rings of `vertices` vertices."""
    driver = ogr.GetDriverByName("ESRI Shapefile")
    source = driver.CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(2180)
    layer = source.CreateLayer("p", srs, ogr.wkbPolygon)
    layer.CreateField(ogr.FieldDefn("NUMER", ogr.OFTInteger))
    for i in range(count):
        cx, cy = (i % 100) * 10.0, (i // 100) * 10.0
        ring = ogr.Geometry(ogr.wkbLinearRing)
        for k in range(vertices):
            a = -2 * math.pi * k / vertices
            ring.AddPoint_2D(cx + 4 * math.cos(a), cy + 4 * math.sin(a) * (1 + 0.2 * (k % 3)))
        ring.CloseRings()
        polygon = ogr.Geometry(ogr.wkbPolygon)
        polygon.AddGeometry(ring)
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetField("NUMER", i)
        feature.SetGeometry(polygon)
        layer.CreateFeature(feature)
    # The layer belongs to the data source: dropped first, then the source
    # (which writes the files).
    layer = None
    source = None


def read(path):
    with open(path, "rb") as f:
        return f.read()


def output_set(folder, base):
    return {n: read(os.path.join(folder, n)) for n in os.listdir(folder) if n.startswith(base + ".")}


class RunnerTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="curvista-runner.")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_progress_rises_to_one_and_odd_names_are_taken_as_they_are(self):
        for name in ["-rzeki", "rz eki $(touch zly) `touch zly`;", "rzeki*"]:
            with self.subTest(name=name):
                for ext in ("shp", "shx", "dbf", "prj", "cpg"):
                    shutil.copy(os.path.join(SOURCE, "examples", "rzeki." + ext),
                                os.path.join(self.dir, name + "." + ext))
                output = os.path.join(self.dir, "-wynik " + name + ".shp")
                seen = []
                args = runner.build_arguments(CLI, os.path.join(self.dir, name + ".shp"), output,
                                              2, True)
                outcome = runner.run(args, seen.append, lambda: False, poll_seconds=0.01)
                self.assertEqual(outcome.returncode, 0, outcome.messages)
                self.assertFalse(outcome.cancelled)
                self.assertEqual(seen[-1], 1.0)
                self.assertEqual(seen, sorted(seen))
                self.assertIn("Zakończono wygładzanie", outcome.summary)
                self.assertEqual(outcome.messages, [])
                written = ogr.Open(output)
                self.assertEqual(written.GetLayer(0).GetFeatureCount(), 5)
                written = None
                self.assertFalse(os.path.exists(os.path.join(self.dir, "zly")))

    def test_cancel_ends_the_run_by_sigterm_and_leaves_the_previous_output(self):
        source = os.path.join(self.dir, "duze.shp")
        write_polygons(source, 3000, 300)
        output = os.path.join(self.dir, "wynik.shp")
        first = runner.run(runner.build_arguments(CLI, source, output, 1, False),
                           lambda f: None, lambda: False)
        self.assertEqual(first.returncode, 0, first.messages)
        before = output_set(self.dir, "wynik")

        seen = []
        outcome = runner.run(runner.build_arguments(CLI, source, output, 3, True), seen.append,
                             lambda: bool(seen) and seen[-1] >= 0.2, poll_seconds=0.02)
        self.assertTrue(outcome.cancelled)
        self.assertEqual(outcome.returncode, -signal.SIGTERM, outcome.messages)
        self.assertLess(seen[-1], 1.0)
        self.assertTrue(any("przerwano" in m for m in outcome.messages), outcome.messages)
        self.assertEqual(output_set(self.dir, "wynik"), before)
        self.assertEqual(sorted(os.listdir(self.dir)),
                         sorted(["duze.shp", "duze.shx", "duze.dbf", "duze.prj"] + list(before)))

    def test_a_cancel_the_program_no_longer_heeds_counts_as_done(self):
        # The cancel comes once the program is past its last stop point (or
        # gone): here it ignores SIGTERM, as it does while completing its
        # renames, and the new output stands.
        source = os.path.join(self.dir, "rzeki.shp")
        for ext in ("shp", "shx", "dbf", "prj", "cpg"):
            shutil.copy(os.path.join(SOURCE, "examples", "rzeki." + ext), self.dir)
        output = os.path.join(self.dir, "wynik.shp")
        args = ["/bin/sh", "-c", 'trap "" TERM; exec "$@"', "sh"]
        args += runner.build_arguments(CLI, source, output, 2, True)
        outcome = runner.run(args, lambda f: None, lambda: True, poll_seconds=0.001)
        self.assertTrue(outcome.cancelled)
        self.assertEqual(outcome.returncode, 0, outcome.messages)
        verdict = runner.judge(outcome)
        self.assertEqual(verdict.kind, "done")
        written = ogr.Open(output)
        self.assertEqual(written.GetLayer(0).GetFeatureCount(), 5)

    @unittest.skipUnless(shutil.which("strace"), "strace places the signals on the renames")
    def test_a_signal_at_any_rename_is_told_with_the_output_that_stands(self):
        source = os.path.join(self.dir, "p.shp")
        write_polygons(source, 30, 40)
        work = os.path.join(self.dir, "work")
        ref = os.path.join(self.dir, "ref")
        os.mkdir(work)
        os.mkdir(ref)
        output = os.path.join(work, "out.shp")
        done = runner.run(runner.build_arguments(CLI, source, os.path.join(ref, "out.shp"), 3,
                                                 True), lambda f: None, lambda: False)
        self.assertEqual(done.returncode, 0, done.messages)
        complete = {n: read(os.path.join(ref, "out." + n)) for n in ("shp", "shx")}
        first = runner.run(runner.build_arguments(CLI, source, output, 1, True),
                           lambda f: None, lambda: False)
        self.assertEqual(first.returncode, 0, first.messages)
        previous = output_set(work, "out")
        told = {"previous": 0, "new": 0}
        for n in range(1, 100):
            for name in os.listdir(work):
                os.remove(os.path.join(work, name))
            for name, data in previous.items():
                with open(os.path.join(work, name), "wb") as f:
                    f.write(data)
            # LeakSanitizer cannot work under ptrace: in a sanitizer build the
            # traced program runs without it (the other runs still check).
            args = ["/usr/bin/strace", "-f", "-qq", "-o", "/dev/null",
                    "-E", "ASAN_OPTIONS=detect_leaks=0",
                    "-e", "trace=rename,renameat,renameat2",
                    "-e", "inject=rename,renameat,renameat2:signal=SIGTERM:when=%d" % n]
            args += runner.build_arguments(CLI, source, output, 3, True)
            outcome = runner.run(args, lambda f: None, lambda: False)
            if outcome.returncode == 0:
                break  # fewer renames than n
            with self.subTest(rename=n):
                verdict = runner.judge(outcome)
                self.assertEqual(verdict.kind, "stopped", outcome.messages)
                now = output_set(work, "out")
                if now == previous:
                    self.assertIn("nie został zmieniony", verdict.message)
                    told["previous"] += 1
                else:
                    self.assertEqual({n: now.get("out." + n) for n in ("shp", "shx")}, complete)
                    self.assertIn("zawiera już nowy wynik", verdict.message)
                    told["new"] += 1
                self.assertIn(output, verdict.message)
        self.assertGreater(told["previous"], 0)
        self.assertGreater(told["new"], 0, "no signal landed among the final renames")

    def test_a_deviation_bound_is_spelled_as_the_program_reads_it(self):
        self.assertEqual(runner.deviation_option(0), [])
        self.assertEqual(runner.deviation_option(-1.0), [])
        self.assertEqual(runner.deviation_option(float("nan")), [])
        self.assertEqual(runner.deviation_option(float("inf")), [])
        self.assertEqual(runner.deviation_option(1.5), ["--max-deviation", "1.5"])
        self.assertEqual(runner.deviation_option(1e-7), ["--max-deviation", "1e-07"])
        # The program takes what the plugin writes.
        for ext in ("shp", "shx", "dbf", "prj", "cpg"):
            shutil.copy(os.path.join(SOURCE, "examples", "rzeki." + ext),
                        os.path.join(self.dir, "rzeki." + ext))
        args = runner.build_arguments(
            CLI, os.path.join(self.dir, "rzeki.shp"), os.path.join(self.dir, "w.shp"), 2, True,
            runner.deviation_option(0.25))
        outcome = runner.run(args, on_progress=lambda f: None, is_cancelled=lambda: False)
        self.assertEqual(outcome.returncode, 0, outcome.messages)
        self.assertTrue(any("największe odchylenie" in line for line in outcome.summary),
                        outcome.summary)

    def test_a_failure_keeps_its_message(self):
        outcome = runner.run(runner.build_arguments(CLI, os.path.join(self.dir, "brak.shp"),
                                                    os.path.join(self.dir, "w.shp"), 2, False),
                             lambda f: None, lambda: False)
        self.assertEqual(outcome.returncode, 1)
        self.assertTrue(outcome.messages[-1].startswith("curvista-cli: "), outcome.messages)
        self.assertIn("brak.shp", outcome.messages[-1])

    def test_the_program_is_found_beside_an_installed_plugin(self):
        prefix = os.path.join(self.dir, "prefix")
        plugin = os.path.join(prefix, "share", "qgis", "python", "plugins", "curvista")
        os.makedirs(plugin)
        os.makedirs(os.path.join(prefix, "bin"))
        shutil.copy(os.path.join(SOURCE, "qgis", "curvista", "runner.py"), plugin)
        shutil.copy(CLI, os.path.join(prefix, "bin", "curvista-cli"))
        sys.path.insert(0, plugin)
        try:
            import importlib.util

            found = importlib.util.spec_from_file_location("installed_runner",
                                                           os.path.join(plugin, "runner.py"))
            installed = importlib.util.module_from_spec(found)
            found.loader.exec_module(installed)
            saved = os.environ.pop("CURVISTA_CLI", None)
            try:
                self.assertEqual(installed.find_program(),
                                 os.path.join(prefix, "bin", "curvista-cli"))
            finally:
                if saved is not None:
                    os.environ["CURVISTA_CLI"] = saved
        finally:
            sys.path.remove(plugin)


if __name__ == "__main__":
    CLI = sys.argv.pop(1)
    sys.dont_write_bytecode = True
    unittest.main()
