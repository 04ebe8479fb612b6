"""The type stub names exactly what the module has, so editors complete the real names."""
import ast
import enum
import pathlib

import tqivi

STUB = pathlib.Path(__file__).resolve().parents[1] / "tqivi.pyi"


def public(names):
    return {name for name in names if not name.startswith("_")}


def test_the_stub_lists_every_class_and_member():
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    stub_classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    module_classes = {name for name in public(dir(tqivi)) if isinstance(getattr(tqivi, name), type)}
    assert set(stub_classes) == module_classes
    for name, node in stub_classes.items():
        declared = set()
        for item in node.body:
            if isinstance(item, ast.FunctionDef):
                declared.add(item.name)
            elif isinstance(item, (ast.AnnAssign, ast.Assign)):
                targets = [item.target] if isinstance(item, ast.AnnAssign) else item.targets
                declared.update(target.id for target in targets)
        cls = getattr(tqivi, name)
        if issubclass(cls, enum.Enum):
            actual = set(cls.__members__)
        elif issubclass(cls, BaseException):
            actual = {"code", "message", "source"}
        else:
            actual = public(vars(cls))
        assert public(declared) == actual, name
