"""Syzygy tablebases (the 3- and 4-piece set in tests/data/syzygy), checked
against two independent oracles: Debian's `fathom` command (WDL, DTZ) and
stockfish with the same tables as the opponent and legality oracle.

- Random legal 3- and 4-piece positions: the engine's move keeps the oracle's
  result (a win stays won, a draw drawn) and its score has the result's sign.
- Conversion: won 4-piece positions are won by mate against stockfish with the
  tables at a short clock; drawn ones are held as the defender.
- The options' edges and the bad files: missing folders, foreign files, empty,
  truncated and random files, a FIFO and a folder named like tables (the
  folder that holds them is left out), a TMPDIR the engine never touches.
- The wdl of every line against fathom's verdicts (cursed wins and blessed
  losses with the rule on and off, above SyzygyProbeLimit), the kept wins
  within the fifty-move rule, the search's choice among drawing moves, and
  no tablebase value left once the tables are gone.
Skipped where the engine is built without the library or fathom is missing,
and then failed instead when CI is set."""

import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_driver import (  # noqa: E402
    SANITIZED, Engine, EngineTest, Oracle, data_path, main, oracle_path, require, run_in_threads)
from test_selfplay import Game  # noqa: E402

TABLES = os.path.abspath(data_path("syzygy"))
FATHOM = oracle_path("fathom")
STOCKFISH = oracle_path("stockfish")

RANDOM_POSITIONS = 100 if SANITIZED else 300
CONVERSIONS = 8 if SANITIZED else 30
PARALLEL = 2
CLOCK_MS, INCREMENT_MS = 1000, 30  # the conversion games

_supported = None


def syzygy_supported():
    """The engine announces SyzygyPath (it is built with the library)."""
    global _supported
    if _supported is None:
        e = Engine()
        e.send("uci")
        _supported = any(line.startswith("option name SyzygyPath ") for line in e.read_until("^uciok"))
        e.quit()
        e.kill()
    return _supported


def require_syzygy():
    """The engine's tablebase support, or a skip (a failure under CI)."""
    require(syzygy_supported(), "the engine is built without Syzygy support",
            "apt-get install libfathom-dev, then configure and build again")


def fathom(fen):
    """(wdl, dtz) of the side to move from fathom; wdl in Win, Draw, Loss, CursedWin, BlessedLoss."""
    out = subprocess.run([FATHOM, "--path=" + TABLES, fen], capture_output=True, text=True, timeout=20).stdout
    wdl = re.search(r'\[WDL "(\w+)"\]', out)
    dtz = re.search(r'\[DTZ "(-?\d+)"\]', out)
    return (wdl.group(1) if wdl else None), (int(dtz.group(1)) if dtz else None)


# -- random legal positions ---------------------------------------------------
KNIGHT = [(1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)]
KING = [(1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (1, -1), (-1, 1), (-1, -1)]


def attacked(board, square, by_white):
    """Whether `square` (file, rank) is attacked by the pieces of one colour."""
    f, r = square
    own = str.isupper if by_white else str.islower
    for (df, dr) in KNIGHT:
        p = board.get((f + df, r + dr))
        if p and own(p) and p.upper() == "N":
            return True
    for (df, dr) in KING:
        p = board.get((f + df, r + dr))
        if p and own(p) and p.upper() == "K":
            return True
    pawn_rank = r - 1 if by_white else r + 1
    for df in (-1, 1):
        p = board.get((f + df, pawn_rank))
        if p and own(p) and p.upper() == "P":
            return True
    for (df, dr), sliders in ([((1, 0), "RQ"), ((-1, 0), "RQ"), ((0, 1), "RQ"), ((0, -1), "RQ"),
                               ((1, 1), "BQ"), ((1, -1), "BQ"), ((-1, 1), "BQ"), ((-1, -1), "BQ")]):
        x, y = f + df, r + dr
        while 0 <= x < 8 and 0 <= y < 8:
            p = board.get((x, y))
            if p:
                if own(p) and p.upper() in sliders:
                    return True
                break
            x, y = x + df, y + dr
    return False


def to_fen(board, white_to_move, ep="-"):
    rows = []
    for r in range(7, -1, -1):
        row, empty = "", 0
        for f in range(8):
            p = board.get((f, r))
            if p:
                row += (str(empty) if empty else "") + p
                empty = 0
            else:
                empty += 1
        rows.append(row + (str(empty) if empty else ""))
    return "%s %s - %s 0 1" % ("/".join(rows), "w" if white_to_move else "b", ep)


def legal_placement(board, white_to_move):
    """The kings stand apart and the side that just moved is not in check."""
    kings = [sq for sq, p in board.items() if p in "Kk"]
    if max(abs(kings[0][0] - kings[1][0]), abs(kings[0][1] - kings[1][1])) <= 1:
        return False
    their_king = next(sq for sq, p in board.items() if p == ("k" if white_to_move else "K"))
    return not attacked(board, their_king, white_to_move)


def random_position(rng, pieces, white_to_move):
    """A legal position with the kings and `pieces` (letters, upper case White)."""
    while True:
        board = {}
        for p in "Kk" + pieces:
            while True:
                sq = (rng.randrange(8), rng.randrange(8))
                if sq in board or (p in "Pp" and sq[1] in (0, 7)):
                    continue
                board[sq] = p
                break
        if legal_placement(board, white_to_move):
            return to_fen(board, white_to_move)


def ep_position(rng):
    """KPvKP with a pawn that has just moved two squares beside an enemy pawn."""
    while True:
        f = rng.randrange(8)
        g = f + rng.choice((-1, 1))
        if not 0 <= g < 8:
            continue
        white_to_move = rng.random() < 0.5
        board = {}
        if white_to_move:  # Black played f7-f5; White's pawn stands on g5
            board[(f, 4)], board[(g, 4)], ep = "p", "P", "%s6" % "abcdefgh"[f]
            empty = [(f, 5), (f, 6)]
        else:
            board[(f, 3)], board[(g, 3)], ep = "P", "p", "%s3" % "abcdefgh"[f]
            empty = [(f, 2), (f, 1)]
        for p in "Kk":
            while True:
                sq = (rng.randrange(8), rng.randrange(8))
                if sq not in board and sq not in empty:
                    board[sq] = p
                    break
        if legal_placement(board, white_to_move):
            return to_fen(board, white_to_move, ep)


MATERIALS = ["Q", "R", "B", "N", "P", "p", "QR", "Qr", "Rr", "Rb", "Rn", "Rp", "Qp", "QN", "BN", "BB", "NN",
             "Bb", "Nn", "Bp", "Np", "Pp", "PP", "Qq", "Rq", "Bn", "PN", "Pb", "Rb", "qR"]


class TablebaseTest(EngineTest):
    def setUp(self):
        super().setUp()
        require_syzygy()
        require(FATHOM, "fathom (the tablebase oracle) is not installed", "apt-get install fathom")

    def loaded_engine(self, path=TABLES, *options):
        e = self.engine()
        for o in options:
            e.send(o)
        e.send("setoption name SyzygyPath value " + path)
        line = e.read_until("^info string Syzygy: (no tablebases|\\d+ WDL)")[-1]
        return e, line


class RandomPositions(TablebaseTest):
    """The engine's move keeps the oracle's result; the score's sign is the result's."""

    def test_random_positions(self):
        rng = random.Random(19)
        fens = []
        while len(fens) < RANDOM_POSITIONS:
            if len(fens) % 20 == 19:
                fens.append(ep_position(rng))
            else:
                fens.append(random_position(rng, rng.choice(MATERIALS), rng.random() < 0.5))
        oracle = Oracle()
        e, _ = self.loaded_engine()
        e.send("setoption name Threads value 1")
        checked = 0
        for fen in fens:
            wdl, _ = fathom(fen)
            legal = oracle.legal_moves("position fen " + fen)
            if not legal or wdl not in ("Win", "Draw", "Loss"):
                continue  # mate, stalemate (no move to check)
            lines, best, _ = e.search("position fen " + fen, "go depth 3")
            self.assertIn(best, legal, fen)
            score = [l for l in lines if " score " in l][-1]
            m = re.search(r" score (cp|mate) (-?\d+)", score)
            value = int(m.group(2))
            sign = {"Win": 1, "Draw": 0, "Loss": -1}[wdl]
            self.assertEqual((value > 0) - (value < 0), sign, "%s: %s %s" % (fen, wdl, score))
            after = "position fen %s moves %s" % (fen, best)
            child_fen, in_check = oracle.describe(after)
            if not oracle.legal_moves(after):
                child = "Loss" if in_check else "Draw"
            else:
                child, _ = fathom(child_fen)
            # The opponent's result after the move: a win must leave it lost, a
            # draw drawn (a loss may end anywhere).
            if wdl == "Win":
                self.assertEqual(child, "Loss", "%s: %s threw the win" % (fen, best))
            elif wdl == "Draw":
                self.assertEqual(child, "Draw", "%s: %s lost the draw" % (fen, best))
            checked += 1
        e.quit()
        oracle.close()
        self.assertGreater(checked, RANDOM_POSITIONS * 8 // 10)


def won_positions(count):
    """`count` positions won for the side to move (fixed by the seed), with fathom's DTZ."""
    rng = random.Random(4)
    materials = ["Q", "R", "BN", "Qr", "Rb", "P", "Qp", "Rn", "BB", "QN"]
    out = []
    i = 0
    while len(out) < count:
        pieces = materials[i % len(materials)]
        white = i % 2 == 0
        if not white:
            pieces = pieces.swapcase()
        fen = random_position(rng, pieces, white)
        wdl, dtz = fathom(fen)
        if wdl == "Win" and dtz and dtz >= 12:
            out.append((fen, dtz))
            i += 1
    return out


DRAWN = [  # (position, side the engine defends)
    "8/8/3k4/7r/8/8/3K4/R7 w - - 0 1",  # KRvKR
    "8/8/2k5/3b4/8/8/2KB4/8 b - - 0 1",  # KBvKB, opposite colours
    "8/8/3k4/8/8/2NN4/3K4/8 b - - 0 1",  # KNNvK
    "8/8/8/3k4/8/3P4/3K4/8 b - - 0 1",  # KPvK, the defender holds
]


class Stockfish(Engine):
    """Stockfish as an opponent (its bestmove lines read as ours do)."""


def stockfish_engine():
    sf = Stockfish(path=STOCKFISH, skip_banner=False)
    # A wide overhead: the opponent must not lose on time on a loaded machine.
    for o in ("setoption name Threads value 1", "setoption name Hash value 16", "setoption name Move Overhead value 200",
              "setoption name SyzygyPath value " + TABLES):
        sf.send(o)
    return sf


class Conversion(TablebaseTest):
    """Won positions end in mate against stockfish with the tables; drawn ones stay drawn."""

    def play(self, jobs):
        results = []
        lock = threading.Lock()

        def worker(part):
            oracle = Oracle()
            ours, _ = self.loaded_engine()
            ours.send("setoption name Threads value 1")
            sf = stockfish_engine()
            try:
                for number, fen, ours_white in part:
                    white, black = (ours, sf) if ours_white else (sf, ours)
                    g = Game(number, " ".join(fen.split()[:4]), white, black, oracle, CLOCK_MS, INCREMENT_MS).play()
                    with lock:
                        results.append((number, fen, ours_white, g))
            finally:
                ours.kill()
                sf.kill()
                oracle.close()

        run_in_threads(worker, jobs, PARALLEL)
        return sorted(results, key=lambda r: r[0])

    def test_wins_and_draws(self):
        require(STOCKFISH, "stockfish is not installed", "apt-get install stockfish")
        jobs = [(i + 1, fen, fen.split()[1] == "w") for i, (fen, _) in enumerate(won_positions(CONVERSIONS))]
        base = len(jobs)
        for fen in DRAWN:
            self.assertEqual(fathom(fen)[0], "Draw", fen)
        jobs += [(base + i + 1, fen, fen.split()[1] == "b") for i, fen in enumerate(DRAWN)]
        for number, fen, ours_white, g in self.play(jobs):
            ours = "1-0" if ours_white else "0-1"
            if number <= base:
                self.assertEqual((g.result, g.reason), (ours, "mate"),
                                 "game %d from %s: %s %s after %d plies" % (number, fen, g.result, g.reason,
                                                                             len(g.moves)))
            else:
                self.assertEqual(g.result, "1/2", "game %d from %s: %s %s" % (number, fen, g.result, g.reason))


class Options(TablebaseTest):

    def tbhits(self, e, position, go="go depth 8"):
        lines, best, _ = e.search(position, go)
        final = [l for l in lines if " score " in l][-1]
        m = re.search(r" tbhits (\d+)", final)
        return (int(m.group(1)) if m else None), final, best

    def test_path_values(self):
        other = tempfile.mkdtemp()
        try:
            with open(os.path.join(other, "notes.txt"), "w") as f:
                f.write("no tables here\n")
            e = self.engine()
            e.send("uci")
            uci = e.read_until("^uciok")
            for name in ("SyzygyPath type string default <empty>", "SyzygyProbeDepth type spin default 1 min 1 max 100",
                         "Syzygy50MoveRule type check default true", "SyzygyProbeLimit type spin default 7 min 0 max 7"):
                self.assertIn("option name " + name, uci)
            # Unset: the lines are as without tables.
            hits, final, _ = self.tbhits(e, "position fen 8/8/8/3k4/8/2r5/8/2Q1K3 w - - 0 1")
            self.assertIsNone(hits, final)
            cases = [
                (TABLES, r"35 WDL and 35 DTZ tables, up to 4 pieces"),
                (TABLES, r"35 WDL and 35 DTZ tables, up to 4 pieces"),  # set twice
                ("<empty>", r"no tablebases$"),
                ("", r"no tablebases$"),
                ("/no/such/folder", r"folder /no/such/folder cannot be read"),
                (other, r"no tablebases found$"),
                (other + ":" + TABLES, r"35 WDL and 35 DTZ tables"),
                ("/no/such/folder:" + TABLES, r"35 WDL and 35 DTZ tables"),
            ]
            for value, expected in cases:
                e.send("setoption name SyzygyPath value " + value)
                line = e.read_until("^info string Syzygy: (no tablebases|\\d+ WDL)")[-1]
                said = "\n".join(e.log[-4:])
                self.assertRegex(said, expected, value)
                hits, final, _ = self.tbhits(e, "position fen 8/8/8/3k4/8/2r5/8/2Q1K3 w - - 0 1")
                if "WDL" in line:
                    self.assertGreater(hits, 0, final)
                else:
                    self.assertIsNone(hits, final)
            # During a search the line ends it, as any setoption, and is
            # applied after its bestmove.
            e.send("position fen 8/8/8/3k4/8/2r5/8/2Q1K3 w - - 0 1")
            e.send("go infinite")
            time.sleep(0.2)
            e.send("setoption name SyzygyPath value <empty>")
            lines = e.read_until("^bestmove")
            self.assertFalse([l for l in lines if "Syzygy" in l], lines[-3:])
            self.assertRegex(e.read_until("^info string Syzygy: ")[-1], r"no tablebases$")
            hits, final, _ = self.tbhits(e, "position fen 8/8/8/3k4/8/2r5/8/2Q1K3 w - - 0 1")
            self.assertIsNone(hits, final)
            e.quit()
        finally:
            shutil.rmtree(other)

    def test_probe_limit_and_depth(self):
        capture = "position fen 8/8/8/3k4/8/2r5/8/2Q1K3 w - - 0 1"  # Qxc3 leads into KQvK
        kbnk = "position fen 8/8/8/3k4/8/8/8/1BN1K3 w - - 0 1"     # no capture in sight
        e, _ = self.loaded_engine()
        e.send("setoption name Threads value 1")
        hits, _, best = self.tbhits(e, capture)
        self.assertGreater(hits, 0)
        self.assertEqual(best, "c1c3")  # the root ranking: the capture makes progress first
        # Limit 0: no probe at all, the root is not ranked.
        e.send("setoption name SyzygyProbeLimit value 0")
        hits, final, _ = self.tbhits(e, capture)
        self.assertEqual(hits, 0, final)
        self.assertNotRegex(final, r"score cp 2[67]\d{3} ")
        # Limit 3: 3-piece positions only, so a 4-piece root is searched as without tables.
        e.send("setoption name SyzygyProbeLimit value 3")
        _, final, _ = self.tbhits(e, kbnk, "go depth 6")
        self.assertNotRegex(final, r"score cp 2[67]\d{3} ")
        hits, final, _ = self.tbhits(e, capture)
        self.assertGreater(hits, 0, final)  # after the captures
        e.send("setoption name SyzygyProbeLimit value 7")
        _, final, _ = self.tbhits(e, kbnk, "go depth 6")
        self.assertIn("score cp 27000 ", final)
        # Probe depth 100 plies: the search never probes; the root is still ranked.
        e.send("setoption name SyzygyProbeDepth value 100")
        hits, final, best = self.tbhits(e, capture)
        self.assertEqual(hits, 0, final)
        self.assertEqual(best, "c1c3")
        e.quit()

    def test_fifty_move_rule(self):
        # KQvK with 10 plies to mate and 95 on the fifty-move counter: a cursed
        # win, a draw under the rule; without the rule a win.
        cursed = "position fen k7/8/8/8/3Q4/2K5/8/8 w - - 95 80"
        e, _ = self.loaded_engine()
        _, final, _ = self.tbhits(e, cursed, "go depth 4")
        self.assertIn("score cp 0 ", final)
        e.send("setoption name Syzygy50MoveRule value false")
        _, final, _ = self.tbhits(e, cursed, "go depth 4")
        self.assertRegex(final, r"score (cp 2\d{4}|mate \d+) ")
        e.quit()

    def test_wdl_only_and_chess960(self):
        wdl_only = tempfile.mkdtemp()
        try:
            for name in os.listdir(TABLES):
                if name.endswith(".rtbw"):
                    os.symlink(os.path.join(TABLES, name), os.path.join(wdl_only, name))
            e, line = self.loaded_engine(wdl_only)
            self.assertIn("35 WDL and 0 DTZ tables", line)
            # Without DTZ the wins that capture or move a pawn come first.
            _, final, best = self.tbhits(e, "position fen 8/8/8/3k4/8/2r5/8/2Q1K3 w - - 0 1", "go depth 4")
            self.assertEqual(best, "c1c3")
            e.quit()
        finally:
            shutil.rmtree(wdl_only)
        # Chess960: a root with a castling right is not ranked (its score is at
        # best a probe's one ply further on, after the castling); without
        # rights it is ranked like any other (the root's own value).
        e, _ = self.loaded_engine(TABLES, "setoption name UCI_Chess960 value true", "setoption name Threads value 1")
        _, final, _ = self.tbhits(e, "position fen 4k3/8/8/8/8/8/8/R3K3 w A - 0 1", "go depth 6")
        self.assertNotIn("score cp 27000 ", final)
        _, final, _ = self.tbhits(e, "position fen 4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "go depth 6")
        self.assertRegex(final, r"score (cp 27000|mate \d+) ")
        e.quit()

    def test_bad_files(self):
        bad, good, tmp_root = tempfile.mkdtemp(), tempfile.mkdtemp(), tempfile.mkdtemp()
        victim = tempfile.mkdtemp()
        try:
            rng = random.Random(8)
            sizes = {n: os.path.getsize(os.path.join(TABLES, n)) for n in os.listdir(TABLES)}
            with open(os.path.join(bad, "KBvK.rtbw"), "wb"):
                pass  # empty
            with open(os.path.join(TABLES, "KRvK.rtbw"), "rb") as f:
                data = f.read()
            with open(os.path.join(bad, "KRvK.rtbw"), "wb") as f:
                f.write(data[: len(data) // 2])  # truncated
            with open(os.path.join(TABLES, "KQvKR.rtbz"), "rb") as f:
                big = f.read()
            with open(os.path.join(bad, "KQvKR.rtbz"), "wb") as f:
                f.write(big[: 16 + 64 * 100])  # truncated, and of a size a table file can have
            with open(os.path.join(bad, "KPvK.rtbw"), "wb") as f:
                f.write(bytes(rng.randrange(256) for _ in range(sizes["KPvK.rtbw"])))  # random bytes
            with open(os.path.join(bad, "KNvK.rtbz"), "wb") as f:
                f.write(data[:16] + bytes(sizes["KNvK.rtbz"] - 16))  # a WDL header on a DTZ file
            os.mkfifo(os.path.join(bad, "KBvKB.rtbw"))  # opening it for reading would wait for a writer
            os.mkdir(os.path.join(bad, "KNNvK.rtbw"))  # a folder named like a table
            for name in ("KQvK.rtbw", "KQvK.rtbz"):
                shutil.copy(os.path.join(TABLES, name), bad)
            for name in ("KRvK.rtbw", "KRvK.rtbz"):
                shutil.copy(os.path.join(TABLES, name), good)
            # TMPDIR holds what an earlier engine's clean-up would have gone
            # for: a planted link named like a link folder that leads to a
            # victim folder, and a folder of a process that no longer runs.
            # The engine makes no folder of its own and touches none of them,
            # even where TMPDIR cannot be written.
            with open(os.path.join(victim, "precious"), "w") as f:
                f.write("keep\n")
            os.symlink(victim, os.path.join(tmp_root, "ostrel-syzygy-999999-abcdef"))
            dead = subprocess.Popen(["true"])
            dead.wait()
            stale = os.path.join(tmp_root, "ostrel-syzygy-%d-old" % dead.pid)
            os.mkdir(stale)
            os.symlink(os.path.join(TABLES, "KQvK.rtbw"), os.path.join(stale, "KQvK.rtbw"))
            before = sorted(os.listdir(tmp_root))
            os.chmod(tmp_root, 0o500)
            saved_tmp = os.environ.get("TMPDIR")
            os.environ["TMPDIR"] = tmp_root
            try:
                e, line = self.loaded_engine(bad + ":/no/such/folder:" + good)
            finally:
                if saved_tmp is None:
                    del os.environ["TMPDIR"]
                else:
                    os.environ["TMPDIR"] = saved_tmp
            said = "\n".join(l for l in e.log if "Syzygy" in l)
            for name, why in (("KBvK.rtbw", "empty"), ("KRvK.rtbw", "truncated"), ("KQvKR.rtbz", "truncated"),
                              ("KPvK.rtbw", "not a Syzygy table"), ("KNvK.rtbz", "not a Syzygy table"),
                              ("KBvKB.rtbw", "not a file"), ("KNNvK.rtbw", "not a file")):
                self.assertIn("skipped %s (%s)" % (os.path.join(bad, name), why), said)
            self.assertIn("folder /no/such/folder cannot be read", said)
            # The folder with bad files is left out whole, its good tables named.
            left = re.search(r"folder %s left out with its good 2 tables: (\S+) (\S+)$" % re.escape(bad), said, re.M)
            self.assertTrue(left, said)
            self.assertEqual(sorted(left.groups()), ["KQvK.rtbw", "KQvK.rtbz"])
            self.assertIn("1 WDL and 1 DTZ tables, up to 3 pieces", line)
            # The good folder's table answers (KRvK is won), those of the bad one do not.
            _, final, _ = self.tbhits(e, "position fen 8/8/8/2k5/8/8/8/3RK3 w - - 0 1", "go depth 4")
            self.assertIn("score cp 27000 ", final)
            for fen in ("8/8/8/2k5/8/8/8/3QK3 w - - 0 1", "8/8/8/3k4/8/8/3P4/4K3 w - - 0 1"):
                _, final, _ = self.tbhits(e, "position fen " + fen, "go depth 4")
                self.assertNotRegex(final, r"score cp 2[67]\d{3} ")
            e.send("isready")
            e.expect("readyok")
            # Ended by a signal, the engine leaves nothing behind either.
            e.proc.terminate()
            e.proc.wait(timeout=5)
            e.kill()
            self.assertEqual(sorted(os.listdir(tmp_root)), before)
            self.assertEqual(os.listdir(victim), ["precious"])
            self.assertEqual(os.listdir(stale), ["KQvK.rtbw"])
        finally:
            os.chmod(tmp_root, 0o700)
            for folder in (bad, good, tmp_root, victim):
                shutil.rmtree(folder)

    def test_folder_name_with_two_blanks(self):
        root = tempfile.mkdtemp()
        try:
            folder = os.path.join(root, "tables  here")
            os.mkdir(folder)
            for name in ("KQvK.rtbw", "KQvK.rtbz"):
                shutil.copy(os.path.join(TABLES, name), folder)
            e, line = self.loaded_engine(folder)
            self.assertIn("1 WDL and 1 DTZ tables, up to 3 pieces", line)
            _, final, _ = self.tbhits(e, "position fen 8/8/8/2k5/8/8/8/3QK3 w - - 0 1", "go depth 4")
            self.assertIn("score cp 27000 ", final)
            e.quit()
        finally:
            shutil.rmtree(root)

    def test_values_leave_with_the_tables(self):
        # After a search with the tables, the transposition table holds their
        # values; emptying the path (or turning the probes off) drops them, so
        # the same search without tables shows none.
        capture = "position fen 8/8/8/3k4/8/2r5/8/2Q1K3 w - - 0 1"
        for change in ("setoption name SyzygyPath value <empty>", "setoption name SyzygyProbeLimit value 0"):
            e, _ = self.loaded_engine(TABLES, "setoption name Threads value 1")
            _, final, _ = self.tbhits(e, capture, "go depth 10")
            self.assertIn("score cp 27000 ", final)
            e.send(change)
            lines, _, _ = e.search(capture, "go depth 10")
            for l in lines:
                self.assertNotRegex(l, r"score cp 2[67]\d{3} ", change)
            e.quit()


def mover_verdict(child_wdl, rule50):
    """The mover's result (Win, Draw, Loss) from fathom's verdict on the position
    after its move, the fifty-move rule applied as set."""
    mover = {"Loss": "Win", "BlessedLoss": "CursedWin", "Draw": "Draw", "CursedWin": "BlessedLoss",
             "Win": "Loss"}[child_wdl]
    if mover == "CursedWin":
        return "Draw" if rule50 else "Win"
    if mover == "BlessedLoss":
        return "Draw" if rule50 else "Loss"
    return mover


WDL_TEXT = {"Win": "1000 0 0", "Draw": "0 1000 0", "Loss": "0 0 1000"}


class WdlLines(TablebaseTest):
    """The wdl of every line comes from the search's tablebase results: the
    ranked root's result for its first move (fifty-move counter and rule
    included) where the tables ranked the root, else the line's own score."""

    CASES = [  # (position, options, ranked)
        ("8/8/8/8/8/2k5/8/KR6 w - - 90 80", (), True),  # a cursed win
        ("8/8/8/8/8/2k5/8/KR6 w - - 90 80", ("setoption name Syzygy50MoveRule value false",), True),
        ("8/8/8/8/3k4/8/8/KR6 b - - 92 80", (), True),  # a blessed loss
        ("8/8/8/8/3k4/8/8/KR6 b - - 92 80", ("setoption name Syzygy50MoveRule value false",), True),
        ("8/8/3k4/8/3r4/8/8/KQ6 w - - 0 1", (), True),  # every kept line of a won root
        ("K7/8/4R3/8/8/4b3/5k2/8 w - - 0 1", (), True),  # every kept line of a drawn root
        ("8/8/3k4/8/3r4/8/8/KQ6 w - - 0 1", ("setoption name SyzygyProbeLimit value 3",), False),
    ]

    def test_lines(self):
        oracle = Oracle()
        for fen, options, ranked in self.CASES:
            rule50 = "Syzygy50MoveRule value false" not in " ".join(options)
            e, _ = self.loaded_engine(TABLES, "setoption name UCI_ShowWDL value true",
                                      "setoption name MultiPV value 40", *options)
            lines, _, _ = e.search("position fen " + fen, "go depth 8")
            e.quit()
            # The last complete report: one line per multipv number.
            final = {}
            for l in lines:
                m = re.search(r" multipv (\d+) score (cp|mate) (-?\d+) wdl (\d+ \d+ \d+) pv (\S+)", l)
                if m:
                    final[int(m.group(1))] = (m.group(2), int(m.group(3)), m.group(4), m.group(5))
            self.assertTrue(final, "%s: no lines" % fen)
            legal = oracle.legal_moves("position fen " + fen)
            root = mover_verdict({"Win": "Loss", "Loss": "Win", "Draw": "Draw", "CursedWin": "BlessedLoss",
                                  "BlessedLoss": "CursedWin"}[fathom(fen)[0]], rule50)
            if ranked:  # only the moves of the root's result, every one of them
                keeping = []
                for move in legal:
                    child_fen, in_check = oracle.describe("position fen %s moves %s" % (fen, move))
                    if not oracle.legal_moves("position fen %s moves %s" % (fen, move)):
                        verdict = "Win" if in_check else "Draw"
                    else:
                        verdict = mover_verdict(fathom(child_fen)[0], rule50)
                    if verdict == root:
                        keeping.append(move)
                self.assertEqual(sorted(v[3] for v in final.values()), sorted(keeping), fen)
            for number, (kind, value, wdl, move) in sorted(final.items()):
                context = "%s %s: line %d %s" % (fen, options, number, move)
                if ranked:
                    self.assertEqual(wdl, WDL_TEXT[root], context)
                    if kind == "cp":
                        self.assertEqual(value, {"Win": 27000, "Draw": 0, "Loss": -27000}[root], context)
                else:
                    # Not ranked (above the probe limit): the wdl is the
                    # score's own, never a probe of the root.
                    sign = (value > 0) - (value < 0)
                    if kind == "mate" or abs(value) >= 26000:
                        self.assertEqual(wdl, {1: "1000 0 0", -1: "0 0 1000"}[sign], context)
                    else:
                        w, d, l = map(int, wdl.split())
                        self.assertTrue(w < 1000 and l < 1000, context)
        oracle.close()


class WinsWithinTheRule(TablebaseTest):
    """A won root keeps the wins that leave 4 plies to the fifty-move limit
    (and the fastest one), every one of them, so that the search may choose
    among them and still win within the rule."""

    def test_kept_wins(self):
        oracle = Oracle()
        for counter in (0, 60, 70):
            fen = "8/8/8/8/8/2k5/8/KR6 w - - %d 80" % counter
            self.assertEqual(fathom(fen)[0], "Win", fen)
            dtz = {}
            for move in oracle.legal_moves("position fen " + fen):
                child_fen, _ = oracle.describe("position fen %s moves %s" % (fen, move))
                wdl, d = fathom(child_fen)
                if wdl == "Loss":
                    dtz[move] = abs(d)
            fastest = min(dtz.values())
            expected = sorted(m for m, d in dtz.items() if d <= 100 - 4 - counter or d == fastest)
            e, _ = self.loaded_engine(TABLES, "setoption name MultiPV value 40")
            lines, best, _ = e.search("position fen " + fen, "go depth 6")
            e.quit()
            final = {}
            for l in lines:
                m = re.search(r" multipv (\d+) .* pv (\S+)", l)
                if m:
                    final[int(m.group(1))] = m.group(2)
            self.assertEqual(sorted(final.values()), expected, fen)
            self.assertIn(best, expected)
        oracle.close()


class DrawnChoice(TablebaseTest):
    """Among the moves that keep the draw the search's preference is played,
    not the first of the list (the capture that trades down to a bare draw)."""

    def test_preferred_drawing_move(self):
        fen = "K7/8/4R3/8/8/4b3/5k2/8 w - - 0 1"  # KRvKB: Rxe3+ Kxe3 is a dead draw
        self.assertEqual(fathom(fen)[0], "Draw")
        e = self.engine()
        e.send("setoption name Threads value 1")
        e.send("setoption name MultiPV value 3")
        lines, _, _ = e.search("position fen " + fen, "go depth 12")
        preferred = [re.search(r" pv (\S+)", l).group(1) for l in lines if " multipv 1 " in l][-1]
        e.quit()
        self.assertNotEqual(preferred, "e6e3")
        oracle = Oracle()
        e, _ = self.loaded_engine(TABLES, "setoption name Threads value 1")
        lines, best, _ = e.search("position fen " + fen, "go depth 12")
        e.quit()
        final = [l for l in lines if " score " in l][-1]
        self.assertIn("score cp 0 ", final)
        self.assertNotEqual(best, "e6e3", final)
        child_fen, _ = oracle.describe("position fen %s moves %s" % (fen, best))
        oracle.close()
        self.assertEqual(fathom(child_fen)[0], "Draw", best)


class NoPath(EngineTest):
    """Without a path the search is the one before tables: the node counts of
    go depth 12 on one thread from three endings, as measured before."""

    CASES = [
        ("8/8/8/3k4/8/2r5/8/2Q1K3 w - - 0 1", 252210),  # KQvKR
        ("8/5p2/4k3/8/3K4/8/4P3/8 w - - 0 1", 20815),  # KPvKP
        ("8/8/3k4/8/2B5/8/3NK3/8 w - - 0 1", 138144),  # KBNvK
    ]

    def test_node_counts(self):
        e = self.engine()
        e.send("setoption name Threads value 1")
        for fen, nodes in self.CASES:
            e.send("ucinewgame")
            lines, _, _ = e.search("position fen " + fen, "go depth 12", within_ms=30000)
            final = [l for l in lines if " score " in l][-1]
            self.assertIn(" nodes %d " % nodes, final, fen)
            self.assertNotIn("tbhits", final)
        e.quit()


if __name__ == "__main__":
    main()
