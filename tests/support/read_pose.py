"""Reads a pose file the way analysis pipelines do and prints what they would see, for the tests.

  read_pose.py csv FILE   pandas, three header rows
  read_pose.py h5 FILE    h5py, the analysis HDF5 layout

Prints the header lines, then one line per point: "p NAME FRAME X Y SCORE", where NAME is the
CSV's body part, or "TRACK/NODE" in the HDF5 file, and FRAME the CSV's index or the HDF5 frame
position. Numbers are printed as Python's repr, so they read back exactly.
"""
import sys


def read_csv(path):
    import pandas as pd

    table = pd.read_csv(path, header=[0, 1, 2], index_col=0)
    print("scorers", *table.columns.get_level_values(0).unique())
    parts = list(dict.fromkeys(table.columns.get_level_values(1)))
    print("bodyparts", *parts)
    print("coords", *table.columns.get_level_values(2)[:3])
    print("index", *table.index)
    for scorer in table.columns.get_level_values(0).unique():
        for part in parts:
            points = table[scorer][part]
            for frame, x, y, score in zip(table.index, points["x"], points["y"], points["likelihood"]):
                print("p", part, frame, repr(float(x)), repr(float(y)), repr(float(score)))


def read_h5(path):
    import h5py

    with h5py.File(path, "r") as f:
        tracks = f["tracks"][:]
        scores = f["point_scores"][:]
        nodes = [n.decode() for n in f["node_names"][:]]
        names = [n.decode() for n in f["track_names"][:]]
    print("dtype", tracks.dtype, scores.dtype)
    print("shape", *tracks.shape)
    print("node_names", *nodes)
    print("track_names", *names)
    for t, track in enumerate(names):
        for n, node in enumerate(nodes):
            for k in range(tracks.shape[3]):
                x, y = tracks[t, 0, n, k], tracks[t, 1, n, k]
                print("p", track + "/" + node, k, repr(float(x)), repr(float(y)), repr(float(scores[t, n, k])))


if __name__ == "__main__":
    {"csv": read_csv, "h5": read_h5}[sys.argv[1]](sys.argv[2])
