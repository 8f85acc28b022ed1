{"name": "OrvaneEngine/Ocean/OceanFFT"}
