{"name": "Test/NotCompute"}
