"""Runs curvista-cli for the algorithm: no shell, an argument list, its
progress lines turned into calls, a cancel turned into SIGTERM.

Kept free of QGIS imports, so that it can be tried with plain Python."""

import os
import shutil
import signal
import subprocess
import threading

PROGRAM = "curvista-cli"


def find_program():
    """curvista-cli's path: $CURVISTA_CLI, else the bin/ of the prefix this
    plugin is installed under (PREFIX/share/qgis/python/plugins/curvista),
    else the search path. None when there is none."""
    named = os.environ.get("CURVISTA_CLI")
    if named:
        return named if os.access(named, os.X_OK) else None
    here = os.path.dirname(os.path.abspath(__file__))
    prefix = os.path.normpath(os.path.join(here, *[os.pardir] * 5))
    beside = os.path.join(prefix, "bin", PROGRAM)
    if os.path.isfile(beside) and os.access(beside, os.X_OK):
        return beside
    return shutil.which(PROGRAM)


# Extensions of the sources curvista-cli is given as they are: a shapefile
# through its own storage, the rest through GDAL.
SOURCE_FORMATS = ["shp", "gpkg", "geojson", "json", "fgb", "gml", "kml", "sqlite"]


def layer_option(source, layer_name):
    """The -l option that picks the layer of a source that may hold several
    (a GeoPackage); a shapefile is one layer and takes none."""
    if not layer_name or source.lower().endswith(".shp"):
        return []
    return ["-l", layer_name]


def output_refusal(output):
    """Why an output QGIS named cannot be written by curvista-cli, or None.
    It writes files, its format taken from their extension; a database
    table ("postgres:", "ogr:dbname=... table=...") is not one."""
    if output.startswith("ogr:"):
        return ("Warstwa wygładzona pod wybraną nazwą warstwy w pliku GeoPackage nie jest "
                "obsługiwana; wskaż plik, np. wynik.gpkg: " + output)
    if ":" in output.split("/")[0] and not output.startswith("/"):
        return ("Warstwa wygładzona musi być plikiem (np. .shp, .gpkg, .geojson), "
                "nie tabelą bazy danych: " + output)
    if "." not in os.path.basename(output):
        return "Warstwa wygładzona musi mieć rozszerzenie, które wskaże jej format: " + output
    return None


def deviation_option(bound):
    """The options of a deviation bound: none for 0 (or less, or not a
    number), no bound; else --max-deviation, spelled with a point whatever
    the locale, every digit kept."""
    if not (bound > 0) or bound == float("inf"):
        return []
    return ["--max-deviation", repr(float(bound))]


def build_arguments(program, source, output, degree, keep_attributes, extra=(), layer=()):
    """The command line of one run. The input comes after "--", so that no
    file name can be taken for an option."""
    args = [program, "--progress-lines", "--overwrite", "-d", str(int(degree)), "-o", output]
    # The program keeps attribute values unless told otherwise.
    args.append("--keep-attributes" if keep_attributes else "--no-attributes")
    args.extend(extra)
    args.extend(layer)
    args.extend(["--", source])
    return args


class Outcome:
    """What a run ended with: the exit code (negative: the signal that ended
    it), whether it was cancelled, and its stdout and message lines."""

    def __init__(self, returncode, cancelled, summary, messages):
        self.returncode = returncode
        self.cancelled = cancelled
        self.summary = summary
        self.messages = messages


def run(args, on_progress, is_cancelled, poll_seconds=0.1):
    """Runs args. Every poll_seconds: on_progress(fraction) with the latest
    "P 0.42" line when it moved, and is_cancelled(); once that is true,
    SIGTERM, on which curvista-cli stops at its next safe point and leaves
    a previous output whole. Returns an Outcome."""
    messages = []
    summary = []
    # The readers only note the latest fraction; on_progress is called from
    # the caller's thread (Processing's feedback belongs to it).
    latest = [None]
    reported = [None]
    cancelled = False

    def report():
        if latest[0] is not None and latest[0] != reported[0]:
            reported[0] = latest[0]
            on_progress(reported[0])

    with subprocess.Popen(
        args,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        shell=False,
        encoding="utf-8",
        errors="replace",
    ) as process:

        def read_messages():
            for line in process.stderr:
                line = line.rstrip("\n")
                if line.startswith("P "):
                    try:
                        latest[0] = float(line[2:])
                        continue
                    except ValueError:
                        pass
                if line:
                    messages.append(line)

        def read_summary():
            for line in process.stdout:
                if line.strip():
                    summary.append(line.rstrip("\n"))

        readers = [threading.Thread(target=read_messages), threading.Thread(target=read_summary)]
        for reader in readers:
            reader.daemon = True
            reader.start()
        while True:
            try:
                process.wait(timeout=poll_seconds)
                break
            except subprocess.TimeoutExpired:
                pass
            report()
            if not cancelled and is_cancelled():
                cancelled = True
                process.send_signal(signal.SIGTERM)
        for reader in readers:
            reader.join()
    report()
    return Outcome(process.returncode, cancelled, summary, messages)


# Exit codes of curvista-cli.
EXIT_DONE = 0
EXIT_VERTEX_LIMIT = 3

PROGRAM_PREFIX = PROGRAM + ": "


class Verdict:
    """What a finished run means for the user: "done" (the output is the
    new one), "limit" (saved up to the vertex limit), "stopped" (ended by a
    signal; message says which output stands) or "failed" (message says
    why)."""

    def __init__(self, kind, message=""):
        self.kind = kind
        self.message = message


def judge(outcome):
    """The Verdict of an Outcome. The exit code decides, not whether a
    cancel was asked for: a cancel that came after the program had finished
    its work (or while it completed its renames) changes nothing, and an
    exit 0 means the output is the new one."""
    if outcome.returncode == EXIT_DONE:
        return Verdict("done")
    if outcome.returncode == EXIT_VERTEX_LIMIT:
        return Verdict(
            "limit",
            "Wygładzanie przerwane z powodu zbyt wielu węzłów w obiekcie; "
            "zapisano obiekty wygładzone wcześniej.",
        )
    if outcome.returncode < 0:
        # curvista-cli says, before it ends by the signal, whether the
        # previous output stands or its new one was already in place.
        said = [m[len(PROGRAM_PREFIX):] for m in outcome.messages
                if m.startswith(PROGRAM_PREFIX) and "przerwano" in m]
        if said:
            return Verdict("stopped", said[-1][:1].upper() + said[-1][1:])
        return Verdict(
            "stopped",
            "Program %s zakończony sygnałem %d, zanim powiedział, który plik wynikowy "
            "pozostał; sprawdź plik wynikowy." % (PROGRAM, -outcome.returncode),
        )
    detail = outcome.messages[-1] if outcome.messages else ""
    return Verdict("failed", "%s zakończył się kodem %d: %s" % (PROGRAM, outcome.returncode, detail))
