"""The package's modules import one another in layers, with no circle:
each imports alone in a fresh interpreter, and the graph of their imports
(those inside functions too) has no cycle."""

import ast
import os
import subprocess
import sys

import pytest

import mlfs

FOLDER = os.path.dirname(mlfs.__file__)
MODULES = sorted(f[:-3] for f in os.listdir(FOLDER) if f.endswith(".py") and f != "__init__.py")


def imports_of(module):
    """The package's modules that a module imports, anywhere in its text."""
    with open(os.path.join(FOLDER, module + ".py"), encoding="utf-8") as f:
        tree = ast.parse(f.read())
    out = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.ImportFrom) and node.level == 1:
            names = [node.module] if node.module else [a.name for a in node.names]
            out.update(n.split(".")[0] for n in names if n.split(".")[0] in MODULES)
    return out


@pytest.mark.parametrize("module", MODULES)
def test_each_module_imports_alone(module):
    subprocess.run([sys.executable, "-c", f"import mlfs.{module}"], check=True,
                   env=dict(os.environ, PYTHONPATH=os.path.dirname(FOLDER)))


def test_the_imports_have_no_circle():
    graph = {m: imports_of(m) for m in MODULES}
    done, path = set(), []

    def visit(m):
        if m in path:
            pytest.fail("the modules import in a circle: " + " -> ".join(path[path.index(m):] + [m]))
        if m in done:
            return
        path.append(m)
        for n in sorted(graph[m]):
            visit(n)
        path.pop()
        done.add(m)

    for m in MODULES:
        visit(m)
    assert graph["fit"] >= {"model", "results"} and graph["results"] >= {"imputation"}
